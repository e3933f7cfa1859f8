#include "install.h"

#include <cstdio>
#include <vector>

#include "textconv.h"

namespace {

// Fixed values. Russian texts are Windows-1251 bytes; each is shown above it as it reads.
const char InstallFolder[] = "C:\\Tessarovin";
const char InstalledConverter[] = "C:\\Tessarovin\\Tessarovin.exe";
const char ConverterWorkingFolder[] = "C:\\Tessarovin\\";
const char SourceFile[] = "Tessarovin.exe";  // in the current folder
const char StartMenuValue[] = "Start Menu";
const char UninstallShortcutName[] = "uninstall.lnk";
constexpr unsigned short PauseKey = 0x13, ScrollLockKey = 0x91;
constexpr int ShowRestore = 9;

// "\Регистр.lnk"
const char CaseShortcutName[] = "\\\xD0\xE5\xE3\xE8\xF1\xF2\xF0.lnk";
// "\Раскладка.lnk"
const char LayoutShortcutName[] = "\\\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0.lnk";
// "смена регистра напечатанного текста"
const char CaseDescription[] = "\xF1\xEC\xE5\xED\xE0 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0 \xED\xE0\xEF\xE5\xF7\xE0\xF2\xE0\xED\xED\xEE\xE3\xEE \xF2\xE5\xEA\xF1\xF2\xE0";
// "смена раскладки напечатанного текста"
const char LayoutDescription[] = "\xF1\xEC\xE5\xED\xE0 \xF0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE8 \xED\xE0\xEF\xE5\xF7\xE0\xF2\xE0\xED\xED\xEE\xE3\xEE \xF2\xE5\xEA\xF1\xF2\xE0";
// "Удаление Tessarovin"
const char UninstallDescription[] = "\xD3\xE4\xE0\xEB\xE5\xED\xE8\xE5 Tessarovin";

// "Готово! Позвольте напомнить, что Break - смена регистра, Sroll Lock - смена раскладки. Возможно, требуется перезагрузить компьютер. Удачной работы!"
const char InstalledMessage[] = "\xC3\xEE\xF2\xEE\xE2\xEE! \xCF\xEE\xE7\xE2\xEE\xEB\xFC\xF2\xE5 \xED\xE0\xEF\xEE\xEC\xED\xE8\xF2\xFC, \xF7\xF2\xEE Break - \xF1\xEC\xE5\xED\xE0 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0, Sroll Lock - \xF1\xEC\xE5\xED\xE0 \xF0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE8. \xC2\xEE\xE7\xEC\xEE\xE6\xED\xEE, \xF2\xF0\xE5\xE1\xF3\xE5\xF2\xF1\xFF \xEF\xE5\xF0\xE5\xE7\xE0\xE3\xF0\xF3\xE7\xE8\xF2\xFC \xEA\xEE\xEC\xEF\xFC\xFE\xF2\xE5\xF0. \xD3\xE4\xE0\xF7\xED\xEE\xE9 \xF0\xE0\xE1\xEE\xF2\xFB!";
// "Программа Tessarovin успешно удалена с Вашего комьютера."
const char UninstalledMessage[] = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 Tessarovin \xF3\xF1\xEF\xE5\xF8\xED\xEE \xF3\xE4\xE0\xEB\xE5\xED\xE0 \xF1 \xC2\xE0\xF8\xE5\xE3\xEE \xEA\xEE\xEC\xFC\xFE\xF2\xE5\xF0\xE0.";
// "Tessarovin уже установлен в папку C:\Tessarovin, ничего не изменено. Чтобы установить его заново, сначала удалите его (ярлык uninstall рядом с установщиком)."
const char AlreadyInstalledMessage[] = "Tessarovin \xF3\xE6\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED \xE2 \xEF\xE0\xEF\xEA\xF3 C:\\Tessarovin, \xED\xE8\xF7\xE5\xE3\xEE \xED\xE5 \xE8\xE7\xEC\xE5\xED\xE5\xED\xEE. \xD7\xF2\xEE\xE1\xFB \xF3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC \xE5\xE3\xEE \xE7\xE0\xED\xEE\xE2\xEE, \xF1\xED\xE0\xF7\xE0\xEB\xE0 \xF3\xE4\xE0\xEB\xE8\xF2\xE5 \xE5\xE3\xEE (\xFF\xF0\xEB\xFB\xEA uninstall \xF0\xFF\xE4\xEE\xEC \xF1 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xF9\xE8\xEA\xEE\xEC).";
// "Не удалось создать папку C:\Tessarovin, ничего не изменено: "
const char FolderFailedMessage[] = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xF1\xEE\xE7\xE4\xE0\xF2\xFC \xEF\xE0\xEF\xEA\xF3 C:\\Tessarovin, \xED\xE8\xF7\xE5\xE3\xEE \xED\xE5 \xE8\xE7\xEC\xE5\xED\xE5\xED\xEE: ";
// "Не удалось скопировать Tessarovin.exe из текущей папки в C:\Tessarovin, ничего не установлено: "
const char CopyFailedMessage[] = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xF1\xEA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC Tessarovin.exe \xE8\xE7 \xF2\xE5\xEA\xF3\xF9\xE5\xE9 \xEF\xE0\xEF\xEA\xE8 \xE2 C:\\Tessarovin, \xED\xE8\xF7\xE5\xE3\xEE \xED\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE: ";
// "Не удалось записать ярлык, ничего не установлено: "
const char ShortcutFailedMessage[] = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xE7\xE0\xEF\xE8\xF1\xE0\xF2\xFC \xFF\xF0\xEB\xFB\xEA, \xED\xE8\xF7\xE5\xE3\xEE \xED\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE: ";
// "Tessarovin удалён не полностью. Не удалось удалить:"
const char UninstallLeftMessage[] = "Tessarovin \xF3\xE4\xE0\xEB\xB8\xED \xED\xE5 \xEF\xEE\xEB\xED\xEE\xF1\xF2\xFC\xFE. \xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xF3\xE4\xE0\xEB\xE8\xF2\xFC:";

std::string FileName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

std::string ErrorBoxText(const RaisedError& raised, const std::string& programPath) {
    char address[24];
    std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(raised.address));
    std::string message = raised.message;
    if (message.empty() || message.back() != '.') message += '.';
    return "Exception " + raised.errorClass + " in module " + FileName(programPath) + " at " + address + ".\n" + message;
}

// What stopped an install: an error raised by the shell layers, or a failure of ours.
struct Outcome {
    RaisedError raised;
    std::string failure;
    bool ok() const { return !raised && failure.empty(); }
};

void WriteShortcut(const ShortcutSpec& spec, std::vector<std::string>& written, Outcome& outcome) {
    bool saved = false;
    outcome.raised = sys::CreateShortcut(spec, saved);
    if (saved) written.push_back(spec.linkFile);
    if (!saved && !outcome.raised) outcome.failure = ShortcutFailedMessage + spec.linkFile;
}

int Install(const std::string& programPath, const std::string& caption) {
    std::string sid;
    unsigned error = sys::CurrentUserSid(sid);
    if (!error) error = sys::CreateFolder(InstallFolder, InstallFolderSecurity(sid));
    if (error) {
        sys::ShowMessage(caption,
                         error == sys::ErrorAlreadyExists ? AlreadyInstalledMessage : FolderFailedMessage + sys::ErrorText(error),
                         true);
        return 1;
    }

    std::vector<std::string> written;  // what this run put in place, to take back on failure
    Outcome outcome;
    error = sys::CopyNewFile(SourceFile, InstalledConverter);
    if (error) outcome.failure = CopyFailedMessage + sys::ErrorText(error);
    if (!error) written.push_back(InstalledConverter);
    for (auto makeShortcut : {CaseShortcut, LayoutShortcut}) {
        std::string startMenu;  // read afresh for each shortcut
        if (outcome.ok()) outcome.raised = sys::ReadShellFolder(StartMenuValue, startMenu);
        if (outcome.ok()) WriteShortcut(makeShortcut(startMenu), written, outcome);
    }
    if (outcome.ok()) WriteShortcut(UninstallShortcut(programPath), written, outcome);

    if (outcome.ok()) {
        sys::ShowMessage(caption, InstalledMessage, false);
        return 0;
    }
    for (auto file = written.rbegin(); file != written.rend(); ++file) sys::RemoveFile(*file);
    sys::RemoveFolder(InstallFolder);
    if (outcome.raised) {
        sys::ShowErrorBox(ErrorBoxText(outcome.raised, programPath));
    } else {
        sys::ShowMessage(caption, outcome.failure, true);
    }
    return 1;
}

int Uninstall(const std::string& programPath, const std::string& caption) {
    std::string left;  // what could not be removed, a line each
    auto removeFile = [&left](const std::string& path) {
        unsigned error = sys::RemoveFile(path);
        if (error && error != sys::ErrorFileNotFound && error != sys::ErrorPathNotFound)
            left += "\n" + path + ": " + sys::ErrorText(error);
    };
    for (const char* name : {CaseShortcutName, LayoutShortcutName}) {
        std::string startMenu;
        RaisedError raised = sys::ReadShellFolder(StartMenuValue, startMenu);
        if (raised) {
            sys::ShowErrorBox(ErrorBoxText(raised, programPath));
            return 1;
        }
        removeFile(startMenu + name);
    }
    removeFile(InstallerFolder(programPath) + UninstallShortcutName);
    removeFile(InstalledConverter);
    // A folder that still holds files of the user's own is left without complaint.
    unsigned error = sys::RemoveFolder(InstallFolder);
    if (error && error != sys::ErrorFileNotFound && error != sys::ErrorPathNotFound && error != sys::ErrorDirNotEmpty)
        left += "\n" + std::string(InstallFolder) + ": " + sys::ErrorText(error);

    if (left.empty()) {
        sys::ShowMessage(caption, UninstalledMessage, false);
        return 0;
    }
    sys::ShowMessage(caption, UninstallLeftMessage + left, true);
    return 1;
}

}  // namespace

std::string InstallerFolder(const std::string& programPath) {
    std::string::size_type slash = programPath.rfind('\\');
    return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

std::string MessageCaption(const std::string& programPath) {
    std::string caption = FileName(programPath);
    caption = caption.substr(0, caption.find('.'));
    for (std::string::size_type i = 1; i < caption.size(); ++i)
        caption[i] = static_cast<char>(textconv::LowerCaseByte(static_cast<unsigned char>(caption[i])));
    return caption;
}

std::string InstallFolderSecurity(const std::string& userSid) {
    // P: protected, nothing inherited from C:\. OICI: files and folders inside get the same.
    // 0x1200A9: read, execute and list (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
    return "D:P(A;OICI;FA;;;" + userSid + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
}

ShortcutSpec CaseShortcut(const std::string& startMenu) {
    return {InstalledConverter, ConverterWorkingFolder, startMenu + CaseShortcutName, CaseDescription, "1", PauseKey, ShowRestore};
}

ShortcutSpec LayoutShortcut(const std::string& startMenu) {
    return {InstalledConverter, ConverterWorkingFolder, startMenu + LayoutShortcutName, LayoutDescription, "2", ScrollLockKey, ShowRestore};
}

ShortcutSpec UninstallShortcut(const std::string& programPath) {
    const std::string folder = InstallerFolder(programPath);
    return {programPath, folder, folder + UninstallShortcutName, UninstallDescription, "1", 0, ShowRestore};
}

int RunInstaller(const std::string& firstArgument) {
    const std::string programPath = sys::ProgramPath();
    const std::string caption = MessageCaption(programPath);
    return firstArgument.empty() ? Install(programPath, caption) : Uninstall(programPath, caption);
}
