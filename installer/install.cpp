// The installer's run, from the arguments to the message it shows: the converter
// and its shortcuts installed, taken back where a step fails, or removed.
#include "install.h"

#include "textconv.h"

namespace {

// Fixed values.
const char16_t InstallFolder[] = u"C:\\Tessarovin";
const char16_t InstalledConverter[] = u"C:\\Tessarovin\\Tessarovin.exe";
const char16_t ConverterWorkingFolder[] = u"C:\\Tessarovin\\";
const char16_t SourceFile[] = u"Tessarovin.exe";  // in the current folder
const char16_t StartMenuValue[] = u"Start Menu";
const char16_t UninstallShortcutName[] = u"uninstall.lnk";
constexpr unsigned short PauseKey = 0x13, ScrollLockKey = 0x91;
constexpr int ShowRestore = 9;

const char16_t CaseShortcutName[] = u"\\Регистр.lnk";
const char16_t LayoutShortcutName[] = u"\\Раскладка.lnk";
// The same names as Windows-1251 bytes: what an installer that spoke only the
// ANSI code page left behind, named as this machine's code page reads them.
const char LegacyCaseShortcutName[] = "\\\xD0\xE5\xE3\xE8\xF1\xF2\xF0.lnk";
const char LegacyLayoutShortcutName[] = "\\\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0.lnk";
const char16_t CaseDescription[] = u"смена регистра напечатанного текста";
const char16_t LayoutDescription[] = u"смена раскладки напечатанного текста";
const char16_t UninstallDescription[] = u"Удаление Tessarovin";

const char16_t InstalledMessage[] =
    u"Готово! Позвольте напомнить, что Break - смена регистра, Sroll Lock - смена раскладки. "
    u"Возможно, требуется перезагрузить компьютер. Удачной работы!";
const char16_t UninstalledMessage[] = u"Программа Tessarovin успешно удалена с Вашего комьютера.";
const char16_t AlreadyInstalledMessage[] =
    u"Tessarovin уже установлен в папку C:\\Tessarovin, ничего не изменено. "
    u"Чтобы установить его заново, сначала удалите его (ярлык uninstall рядом с установщиком).";
// The folder an uninstall left because files of the user's were in it: the install cannot use a folder it did
// not make (it makes its own, open to nobody else), and says what to do.
const char16_t FolderWithoutConverterMessage[] =
    u"Папка C:\\Tessarovin уже есть, но Tessarovin в ней нет, ничего не изменено. Чтобы установить Tessarovin, "
    u"перенесите из этой папки свои файлы, удалите её и запустите установку снова.";
const char16_t FolderFailedMessage[] = u"Не удалось создать папку C:\\Tessarovin, ничего не изменено: ";
// What stopped an install is told as a reason, then what became of the install, then the details.
const char16_t CopyFailedMessage[] = u"Не удалось скопировать Tessarovin.exe из текущей папки в C:\\Tessarovin";
const char16_t ShortcutFailedMessage[] = u"Не удалось записать ярлык";
const char16_t StartMenuUnknownMessage[] = u"Не удалось найти папку меню «Пуск»: горячие клавиши не будут работать";
const char16_t NothingInstalled[] = u", ничего не установлено";
const char16_t InstallAborted[] = u", установка прервана";
const char16_t RollbackLeftMessage[] =
    u"\nНе удалось удалить то, что установка уже записала (удалите это, прежде чем устанавливать снова: "
    u"запустите quarvelimon.exe с любым параметром):";
const char16_t FolderKeptMessage[] = u"\n\nПапка C:\\Tessarovin оставлена: в ней есть ваши файлы.";
const char16_t UninstallLeftMessage[] = u"Tessarovin удалён не полностью. Не удалось удалить:";
const char16_t StartMenuUnknownLeft[] = u"ярлыки в меню «Пуск»: папка меню «Пуск» не найдена";
// A link file of one of our names that points elsewhere is another program's: never replaced or removed.
const char16_t NotOurShortcutMessage[] = u"Файл с именем ярлыка Tessarovin уже есть, и это не ярлык Tessarovin";
const char16_t OthersLeftMessage[] = u"Оставлены файлы с именами ярлыков Tessarovin, которые ему не принадлежат:";
const char16_t PointsTo[] = u" (ведёт к ";
// When memory runs out, whatever the message would have said.
const char16_t FallbackCaption[] = u"quarvelimon";
const char16_t InstallOutOfMemory[] =
    u"Не хватило памяти, установка прервана. Если что-то из неё осталось, удалите это: запустите quarvelimon.exe "
    u"с любым параметром.";
const char16_t UninstallOutOfMemory[] =
    u"Не хватило памяти: Tessarovin удалён не полностью. Запустите удаление ещё раз.";
const char16_t ProgramPathUnknown[] = u"Не удалось узнать путь к quarvelimon.exe, ничего не изменено.";

using Text = WideText;

Text FileName(const Text& path) { return path.substr(path.rfind(u'\\') + 1); }

Text ErrorBoxText(const RaisedError& raised, const Text& programPath) {
    Text message = raised.message;
    if (message.empty() || message.back() != u'.') message += u'.';
    return u"Exception " + raised.errorClass + u" in module " + FileName(programPath) + u" at " +
           HexText(raised.address, 8, true) + u".\n" + message;
}

const char16_t* CaptionOf(const Text& caption) {
    return caption.failed() || caption.empty() ? FallbackCaption : caption.c_str();
}

// A message that could not be made for want of memory says so instead.
void Show(const Text& caption, const Text& text, bool isError, const char16_t* outOfMemory) {
    sys::ShowMessage(CaptionOf(caption), text.failed() ? outOfMemory : text.c_str(), isError || text.failed());
}

void ShowError(const Text& text, const char16_t* outOfMemory) {
    sys::ShowErrorBox(text.failed() ? outOfMemory : text.c_str());
}

// The user's Start Menu folder: as the registry's shell folders store it, else
// as the shell knows it. Empty when neither knows one: shortcuts anywhere else
// would never have their hotkeys registered.
RaisedError StartMenuFolder(Text& folder) {
    RaisedError raised = sys::ReadShellFolder(StartMenuValue, folder);
    if (!raised && folder.empty()) folder = sys::ShellStartMenuFolder();
    return raised;
}

// Whether a link file of one of our names is there, and if so whether it is
// ours: one that points to `target`, read with the shell link object. A file
// that cannot be read as a link is not ours either. `pointsTo` is where it points.
enum class Link { Missing, Ours, NotOurs };
Link OurLink(const Text& linkFile, const Text& target, Text& pointsTo) {
    const unsigned error = sys::ShortcutTarget(linkFile, pointsTo);
    if (error == sys::ErrorFileNotFound || error == sys::ErrorPathNotFound) return Link::Missing;
    return !error && sys::SamePath(pointsTo, target) ? Link::Ours : Link::NotOurs;
}

Text NamedLink(const Text& linkFile, const Text& pointsTo) {
    return pointsTo.empty() ? linkFile : linkFile + PointsTo + pointsTo + u")";
}

// What could not be taken away, a line each: files that would not go, and
// another program's files of our names, left alone. Running out of memory
// on the way leaves something unknown behind, and is never a success.
struct Leftovers {
    Text lines, others;
    bool outOfMemory = false;
    // A path that is not there counts as removed; one that could not be made was never tried.
    void Note(const Text& path, unsigned error) {
        if (path.failed()) outOfMemory = true;
        if (error && error != sys::ErrorFileNotFound && error != sys::ErrorPathNotFound)
            lines += u"\n" + path + u": " + sys::ErrorText(error);
    }
    void Remove(const Text& path) { Note(path, sys::RemoveFile(path)); }
    // Removes a link file of ours; another program's stays, and is named.
    void RemoveLink(const Text& linkFile, const Text& target) {
        Text pointsTo;
        const Link link = OurLink(linkFile, target, pointsTo);
        if (link == Link::Ours) Remove(linkFile);
        if (link == Link::NotOurs) others += u"\n" + NamedLink(linkFile, pointsTo);
        if (linkFile.failed() || target.failed() || pointsTo.failed()) outOfMemory = true;
    }
    bool unknown() const { return outOfMemory || lines.failed() || others.failed(); }
    bool none() const { return lines.empty() && !unknown(); }
};

// What stopped an install: an error raised by the shell layers, or a failure of
// ours, told as its reason and its details.
struct Outcome {
    RaisedError raised;
    bool failed = false;
    Text failure, details;
    bool ok() const { return !raised && !failed; }
    void Fail(const char16_t* reason, const Text& what) {
        failed = true;
        failure = reason;
        details = what;
    }
};

// What an install has put in place, to take back on failure: the converter and three shortcuts.
struct Written {
    Text files[4];
    int count = 0;
    void Add(const Text& file) { files[count++] = file; }
};

void WriteShortcut(const ShortcutSpec& spec, Written& written, Outcome& outcome) {
    // A link of ours from an earlier install may be replaced; another program's never.
    Text pointsTo;
    if (OurLink(spec.linkFile, spec.target, pointsTo) == Link::NotOurs) {
        outcome.Fail(NotOurShortcutMessage, u": " + NamedLink(spec.linkFile, pointsTo));
        return;
    }
    bool saved = false;
    outcome.raised = sys::CreateShortcut(spec, saved);
    if (saved) written.Add(spec.linkFile);
    if (!saved && !outcome.raised) outcome.Fail(ShortcutFailedMessage, u": " + spec.linkFile);
}

int Install(const Text& programPath, const Text& caption) {
    Text sid;
    unsigned error = sys::CurrentUserSid(sid);
    // Without the user's SID the folder would get no protected rules at all.
    const Text security = InstallFolderSecurity(sid);
    if (!error && (sid.failed() || security.failed())) error = sys::ErrorNotEnoughMemory;
    if (!error) error = sys::CreateFolder(InstallFolder, security);
    if (error) {
        const Text refused = error != sys::ErrorAlreadyExists             ? FolderFailedMessage + sys::ErrorText(error)
                             : sys::FileExists(InstalledConverter) ? Text(AlreadyInstalledMessage)
                                                                     : Text(FolderWithoutConverterMessage);
        Show(caption, refused, true, InstallOutOfMemory);
        return 1;
    }

    Written written;
    Outcome outcome;
    error = sys::CopyNewFile(SourceFile, InstalledConverter);
    if (error) outcome.Fail(CopyFailedMessage, u": " + sys::ErrorText(error));
    if (!error) {
        written.Add(InstalledConverter);
        // The copy takes the file's streams along, and with them the mark of a
        // download: the shell would then ask about the converter at every hotkey
        // press. The installer keeps its own mark; Windows asked about it once.
        // Not found is the normal case; any other failure leaves only that prompt.
        sys::RemoveDownloadMark(InstalledConverter);
    }
    for (auto makeShortcut : {CaseShortcut, LayoutShortcut}) {
        Text startMenu;  // looked up afresh for each shortcut
        if (outcome.ok()) outcome.raised = StartMenuFolder(startMenu);
        if (outcome.ok() && startMenu.empty()) outcome.Fail(StartMenuUnknownMessage, u".");
        if (outcome.ok()) WriteShortcut(makeShortcut(startMenu), written, outcome);
    }
    if (outcome.ok()) WriteShortcut(UninstallShortcut(programPath), written, outcome);

    if (outcome.ok()) {
        sys::ShowMessage(CaptionOf(caption), InstalledMessage, false);
        return 0;
    }
    // Take back what this run wrote; whatever cannot go is named, as it would
    // make the next install refuse.
    Leftovers left;
    for (int i = written.count; i-- > 0;) left.Remove(written.files[i]);
    left.Note(InstallFolder, sys::RemoveFolder(InstallFolder));
    const Text leftText = left.lines.empty() ? Text() : RollbackLeftMessage + left.lines;
    if (left.unknown()) {
        sys::ShowMessage(CaptionOf(caption), InstallOutOfMemory, true);  // what is left cannot be told
    } else if (outcome.raised) {
        ShowError(ErrorBoxText(outcome.raised, programPath) + leftText, InstallOutOfMemory);
    } else {
        const Text outcomeText = left.none() ? NothingInstalled : InstallAborted;
        Show(caption, outcome.failure + outcomeText + outcome.details + leftText, true, InstallOutOfMemory);
    }
    return 1;
}

int Uninstall(const Text& programPath, const Text& caption) {
    Leftovers left;
    const struct {
        const char16_t* name;
        const char* legacyName;
    } startMenuShortcuts[] = {{CaseShortcutName, LegacyCaseShortcutName}, {LayoutShortcutName, LegacyLayoutShortcutName}};
    for (const auto& shortcut : startMenuShortcuts) {
        Text startMenu;
        RaisedError raised = StartMenuFolder(startMenu);
        if (raised) {
            ShowError(ErrorBoxText(raised, programPath), UninstallOutOfMemory);
            return 1;
        }
        if (startMenu.empty()) {
            left.lines += Text(u"\n") + StartMenuUnknownLeft;
            break;
        }
        left.RemoveLink(startMenu + shortcut.name, InstalledConverter);
        // Where the machine's code page is not Windows-1251, an older installer
        // wrote the name's bytes through the ANSI calls: that file goes too. A
        // code page that cannot spell those bytes exactly never had such a file.
        const Text legacy = sys::AnsiText(shortcut.legacyName);
        if (legacy.failed()) left.outOfMemory = true;
        if (!legacy.empty() && legacy != shortcut.name) left.RemoveLink(startMenu + legacy, InstalledConverter);
    }
    left.RemoveLink(InstallerFolder(programPath) + UninstallShortcutName, programPath);
    left.Remove(InstalledConverter);
    // A folder that still holds files of the user's own stays, and the message names it.
    const unsigned error = sys::RemoveFolder(InstallFolder);
    // (Where the converter itself would not go, the folder stays for it, and the lines name the converter.)
    const bool folderKept = error == sys::ErrorDirNotEmpty && !sys::FileExists(InstalledConverter);
    if (error != sys::ErrorDirNotEmpty) left.Note(InstallFolder, error);

    if (left.none() && left.others.empty() && !folderKept) {
        sys::ShowMessage(CaptionOf(caption), UninstalledMessage, false);
        return 0;
    }
    const Text others = left.others.empty() ? Text() : u"\n\n" + (OthersLeftMessage + left.others);
    const Text kept = folderKept ? Text(FolderKeptMessage) : Text();
    const Text text = left.none() ? UninstalledMessage + kept + others : UninstallLeftMessage + left.lines + kept + others;
    // What is left cannot be told without memory: never a success then.
    if (left.unknown() || text.failed()) {
        sys::ShowMessage(CaptionOf(caption), UninstallOutOfMemory, true);
        return 1;
    }
    sys::ShowMessage(CaptionOf(caption), text.c_str(), !left.none());
    return left.none() ? 0 : 1;
}

}  // namespace

WideText InstallerFolder(const WideText& programPath) {
    // A failed path gives a failed folder: never a bare name in the current folder.
    const std::size_t slash = programPath.rfind(u'\\');
    return programPath.substr(0, slash == WideText::npos ? 0 : slash + 1);
}
WideText MessageCaption(const WideText& programPath) {
    WideText caption = FileName(programPath);
    caption.Truncate(caption.find(u'.'));
    // The Windows-1251 case rules for the letters that code page has; every other character stays.
    for (std::size_t i = 1; i < caption.size(); ++i) {
        unsigned char b;
        if (textconv::UnicodeToCp1251(caption[i], b))
            caption[i] = static_cast<char16_t>(textconv::Cp1251ToUnicode(textconv::LowerCaseByte(b)));
    }
    return caption;
}

WideText InstallFolderSecurity(const WideText& userSid) {
    // P: protected, nothing inherited from C:\. OICI: files and folders inside get the same.
    // 0x1200A9: read, execute and list (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
    return u"D:P(A;OICI;FA;;;" + userSid + u")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
}

ShortcutSpec CaseShortcut(const WideText& startMenu) {
    return {InstalledConverter, ConverterWorkingFolder, startMenu + CaseShortcutName, CaseDescription, u"1", PauseKey, ShowRestore};
}

ShortcutSpec LayoutShortcut(const WideText& startMenu) {
    return {InstalledConverter, ConverterWorkingFolder, startMenu + LayoutShortcutName, LayoutDescription, u"2", ScrollLockKey, ShowRestore};
}

ShortcutSpec UninstallShortcut(const WideText& programPath) {
    const WideText folder = InstallerFolder(programPath);
    return {programPath, folder, folder + UninstallShortcutName, UninstallDescription, u"1", 0, ShowRestore};
}

int RunInstaller(const char16_t* firstArgument) {
    const WideText programPath = sys::ProgramPath();
    // Both the uninstall shortcut and the one it removes are named from the path.
    if (programPath.failed() || programPath.empty()) {
        sys::ShowMessage(FallbackCaption, ProgramPathUnknown, true);
        return 1;
    }
    const WideText caption = MessageCaption(programPath);
    return firstArgument && *firstArgument ? Uninstall(programPath, caption) : Install(programPath, caption);
}
