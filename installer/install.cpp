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
const char16_t UninstallLeftMessage[] = u"Tessarovin удалён не полностью. Не удалось удалить:";
const char16_t StartMenuUnknownLeft[] = u"ярлыки в меню «Пуск»: папка меню «Пуск» не найдена";

using Text = WideText;

Text FileName(const Text& path) { return path.substr(path.rfind(u'\\') + 1); }

Text ErrorBoxText(const RaisedError& raised, const Text& programPath) {
    Text message = raised.message;
    if (message.empty() || message.back() != u'.') message += u'.';
    return u"Exception " + raised.errorClass + u" in module " + FileName(programPath) + u" at " +
           HexText(raised.address, 8, true) + u".\n" + message;
}

// The user's Start Menu folder: as the registry's shell folders store it, else
// as the shell knows it. Empty when neither knows one: shortcuts anywhere else
// would never have their hotkeys registered.
RaisedError StartMenuFolder(Text& folder) {
    RaisedError raised = sys::ReadShellFolder(StartMenuValue, folder);
    if (!raised && folder.empty()) folder = sys::ShellStartMenuFolder();
    return raised;
}

// Adds a line to `left` for a path that could not be removed; one that is not
// there counts as removed.
void NoteLeft(Text& left, const Text& path, unsigned error) {
    if (error && error != sys::ErrorFileNotFound && error != sys::ErrorPathNotFound)
        left += u"\n" + path + u": " + sys::ErrorText(error);
}

// What stopped an install: an error raised by the shell layers, or a failure of
// ours, told as its reason and its details.
struct Outcome {
    RaisedError raised;
    Text failure, details;
    bool ok() const { return !raised && failure.empty(); }
    void Fail(const char16_t* reason, const Text& what) {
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
    bool saved = false;
    outcome.raised = sys::CreateShortcut(spec, saved);
    if (saved) written.Add(spec.linkFile);
    if (!saved && !outcome.raised) outcome.Fail(ShortcutFailedMessage, u": " + spec.linkFile);
}

int Install(const Text& programPath, const Text& caption) {
    Text sid;
    unsigned error = sys::CurrentUserSid(sid);
    if (!error) error = sys::CreateFolder(InstallFolder, InstallFolderSecurity(sid));
    if (error) {
        sys::ShowMessage(caption,
                         error == sys::ErrorAlreadyExists ? Text(AlreadyInstalledMessage) : FolderFailedMessage + sys::ErrorText(error),
                         true);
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
        sys::ShowMessage(caption, InstalledMessage, false);
        return 0;
    }
    // Take back what this run wrote; whatever cannot go is named, as it would
    // make the next install refuse.
    Text left;
    for (int i = written.count; i-- > 0;) NoteLeft(left, written.files[i], sys::RemoveFile(written.files[i]));
    NoteLeft(left, InstallFolder, sys::RemoveFolder(InstallFolder));
    const Text leftText = left.empty() ? Text() : RollbackLeftMessage + left;
    if (outcome.raised) {
        sys::ShowErrorBox(ErrorBoxText(outcome.raised, programPath) + leftText);
    } else {
        const Text outcomeText = left.empty() ? NothingInstalled : InstallAborted;
        sys::ShowMessage(caption, outcome.failure + outcomeText + outcome.details + leftText, true);
    }
    return 1;
}

int Uninstall(const Text& programPath, const Text& caption) {
    Text left;  // what could not be removed, a line each
    auto removeFile = [&left](const Text& path) { NoteLeft(left, path, sys::RemoveFile(path)); };
    const struct {
        const char16_t* name;
        const char* legacyName;
    } startMenuShortcuts[] = {{CaseShortcutName, LegacyCaseShortcutName}, {LayoutShortcutName, LegacyLayoutShortcutName}};
    for (const auto& shortcut : startMenuShortcuts) {
        Text startMenu;
        RaisedError raised = StartMenuFolder(startMenu);
        if (raised) {
            sys::ShowErrorBox(ErrorBoxText(raised, programPath));
            return 1;
        }
        if (startMenu.empty()) {
            left += Text(u"\n") + StartMenuUnknownLeft;
            break;
        }
        removeFile(startMenu + shortcut.name);
        // Where the machine's code page is not Windows-1251, an older installer
        // wrote the name's bytes through the ANSI calls: that file goes too.
        const Text legacy = sys::AnsiText(shortcut.legacyName);
        if (legacy != shortcut.name) removeFile(startMenu + legacy);
    }
    removeFile(InstallerFolder(programPath) + UninstallShortcutName);
    removeFile(InstalledConverter);
    // A folder that still holds files of the user's own is left without complaint.
    const unsigned error = sys::RemoveFolder(InstallFolder);
    if (error != sys::ErrorDirNotEmpty) NoteLeft(left, InstallFolder, error);

    if (left.empty()) {
        sys::ShowMessage(caption, UninstalledMessage, false);
        return 0;
    }
    sys::ShowMessage(caption, UninstallLeftMessage + left, true);
    return 1;
}

}  // namespace

WideText InstallerFolder(const WideText& programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    return slash == WideText::npos ? WideText() : programPath.substr(0, slash + 1);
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
    const WideText caption = MessageCaption(programPath);
    return firstArgument && *firstArgument ? Uninstall(programPath, caption) : Install(programPath, caption);
}
