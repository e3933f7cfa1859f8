// The installer's decisions against a recording fake of its Win32 calls: the
// shortcut fields, the rollback at each failure point, the uninstall report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "install.h"
#include "textconv.h"

namespace {

using Text = std::u16string;

struct Box {
    Text caption, text;
    bool isError, errorBox;
};

constexpr unsigned ErrorFileNotFoundCode = 2;

struct FakeSystem {
    Text programPath = u"D:\\setup\\quarvelimon.exe";
    std::set<Text> files, folders = {u"D:\\setup"};
    std::set<Text> undeletable;  // files that exist but cannot be removed
    Text startMenu = u"C:\\Users\\u\\Start Menu";  // as the registry stores it
    Text shellStartMenu = u"C:\\Users\\u\\Shell Start Menu";  // as the shell knows it
    bool startMenuIsDword = false;
    unsigned codePage = 1251;  // how AnsiText reads bytes: 1251, or 1252 as Latin-1 does
    bool sourcePresent = true;
    int shortcutsBeforeFailure = -1;  // how many saves succeed before one fails
    bool shortcutRaises = false;
    std::vector<ShortcutSpec> shortcuts;
    Text folderSecurity;
    std::vector<Box> boxes;
    std::vector<Text> calls;
    // Download marks asked to be removed, each with whether its file was there then.
    std::vector<std::pair<Text, bool>> marksRemoved;
    unsigned markRemovalError = ErrorFileNotFoundCode;  // Wine, and most files: no such stream
};

FakeSystem fake;

Text Parent(const Text& path) { return path.substr(0, path.rfind(u'\\')); }

// Between the fake's standard strings and the installer's own texts.
Text Std(const WideText& text) { return Text(text.c_str(), text.size()); }
WideText Own(const Text& text) { return WideText(text.data(), text.size()); }

}  // namespace

bool operator==(const WideText& left, const std::u16string& right) { return Std(left) == right; }
void PrintTo(const WideText& text, std::ostream* out) { *out << ::testing::PrintToString(Std(text)); }

namespace sys {

WideText ProgramPath() { return Own(fake.programPath); }

unsigned CurrentUserSid(WideText& sid) {
    sid = u"S-1-5-21-1-2-3-1000";
    return 0;
}

unsigned CreateFolder(const WideText& folder, const WideText& securityDescriptor) {
    const Text path = Std(folder);
    fake.calls.push_back(u"mkdir " + path);
    if (fake.folders.count(path)) return ErrorAlreadyExists;
    if (!fake.folders.count(Parent(path))) return ErrorPathNotFound;
    fake.folders.insert(path);
    fake.folderSecurity = Std(securityDescriptor);
    return 0;
}

unsigned CopyNewFile(const WideText& source, const WideText& target) {
    const Text from = Std(source), to = Std(target);
    fake.calls.push_back(u"copy " + from + u" " + to);
    if (from != u"Tessarovin.exe" || !fake.sourcePresent) return ErrorFileNotFound;
    if (fake.files.count(to)) return 80;
    fake.files.insert(to);
    return 0;
}

unsigned RemoveFile(const WideText& file) {
    const Text path = Std(file);
    fake.calls.push_back(u"delete " + path);
    if (fake.undeletable.count(path)) return 5;  // access denied
    if (!fake.files.erase(path)) return fake.folders.count(Parent(path)) ? ErrorFileNotFound : ErrorPathNotFound;
    return 0;
}

unsigned RemoveDownloadMark(const WideText& file) {
    const Text path = Std(file);
    fake.marksRemoved.emplace_back(path, fake.files.count(path) > 0);
    return fake.markRemovalError;
}

unsigned RemoveFolder(const WideText& folder) {
    const Text path = Std(folder);
    fake.calls.push_back(u"rmdir " + path);
    if (!fake.folders.count(path)) return ErrorFileNotFound;
    for (const Text& file : fake.files)
        if (Parent(file) == path) return ErrorDirNotEmpty;
    fake.folders.erase(path);
    return 0;
}

WideText ErrorText(unsigned code) {
    const std::string text = "error " + std::to_string(code);
    return Own(Text(text.begin(), text.end()));
}

WideText AnsiText(const char* bytes) {
    Text text;
    for (const char* b = bytes; *b; ++b) {
        const auto byte = static_cast<unsigned char>(*b);
        char32_t c = fake.codePage == 1251 ? textconv::Cp1251ToUnicode(byte) : byte;  // 1252 as Latin-1 reads it
        text += static_cast<char16_t>(c);
    }
    return Own(text);
}

RaisedError ReadShellFolder(const WideText& valueName, WideText& folder) {
    fake.calls.push_back(u"read " + Std(valueName));
    folder = WideText();
    if (fake.startMenuIsDword) return {u"ERegistryException", u"Invalid data type for '" + valueName + u"'", 0x401000};
    folder = Own(fake.startMenu);
    return {};
}

WideText ShellStartMenuFolder() {
    fake.calls.push_back(u"ask the shell");
    return Own(fake.shellStartMenu);
}

RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved) {
    const Text linkFile = Std(spec.linkFile);
    fake.calls.push_back(u"link " + linkFile);
    saved = false;
    if (fake.shortcutRaises) return {u"EOleSysError", u"Class not registered", 0x402000};
    if (fake.shortcutsBeforeFailure == 0 || !fake.folders.count(Parent(linkFile))) return {};
    --fake.shortcutsBeforeFailure;
    fake.files.insert(linkFile);
    fake.shortcuts.push_back(spec);
    saved = true;
    return {};
}

void ShowMessage(const WideText& caption, const WideText& text, bool isError) {
    fake.boxes.push_back({Std(caption), Std(text), isError, false});
}

void ShowErrorBox(const WideText& text) { fake.boxes.push_back({u"Application Error", Std(text), true, true}); }

}  // namespace sys

namespace {

const Text Installed = u"C:\\Tessarovin\\Tessarovin.exe";
const Text CaseLink = u"\\Регистр.lnk";
const Text LayoutLink = u"\\Раскладка.lnk";
const Text InstalledText = u"Готово! ";
const Text UninstalledText = u"Программа Tessarovin успешно удалена с Вашего комьютера.";

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeSystem();
        fake.folders.insert(u"C:");
        fake.folders.insert(fake.startMenu);
    }
    // Nothing of an install is left: no folder, no converter, no shortcut.
    static void ExpectNothingInstalled() {
        EXPECT_FALSE(fake.folders.count(u"C:\\Tessarovin"));
        EXPECT_TRUE(fake.files.empty()) << ::testing::PrintToString(*fake.files.begin());
    }
};

TEST(InstallerPaths, FolderAndCaption) {
    struct Case {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* caption;
    };
    const Case cases[] = {
        {u"D:\\setup\\quarvelimon.exe", u"D:\\setup\\", u"quarvelimon"},
        {u"C:\\ab.exe", u"C:\\", u"ab"},
        {u"C:\\Downloads\\Quarvelimon (1).exe", u"C:\\Downloads\\", u"Quarvelimon (1)"},
        {u"C:\\x\\QUARVELIMON.EXE", u"C:\\x\\", u"Quarvelimon"},
        {u"C:\\x\\УСТАНОВКА.v2.exe", u"C:\\x\\", u"Установка"},
        {u"C:\\下载 ✓\\SΣTUP Ё.exe", u"C:\\下载 ✓\\", u"SΣtup ё"},  // letters Windows-1251 lacks keep their case
        {u"\\\\server\\share\\quarvelimon.exe", u"\\\\server\\share\\", u"quarvelimon"},
        {u"quarvelimon.exe", u"", u"quarvelimon"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallerFolder(c.path), c.folder);
        EXPECT_EQ(MessageCaption(c.path), c.caption);
    }
}

TEST_F(Installer, InstallsEverythingWithTheExactFields) {
    EXPECT_EQ(RunInstaller(u""), 0);
    EXPECT_EQ(fake.calls, (std::vector<Text>{
                              u"mkdir C:\\Tessarovin", u"copy Tessarovin.exe " + Installed, u"read Start Menu",
                              u"link " + fake.startMenu + CaseLink, u"read Start Menu", u"link " + fake.startMenu + LayoutLink,
                              u"link D:\\setup\\uninstall.lnk"}));
    ASSERT_EQ(fake.shortcuts.size(), 3u);
    const ShortcutSpec& caseLink = fake.shortcuts[0];
    EXPECT_EQ(caseLink.target, Installed);
    EXPECT_EQ(caseLink.workingFolder, u"C:\\Tessarovin\\");
    EXPECT_EQ(caseLink.description, u"смена регистра напечатанного текста");
    EXPECT_EQ(caseLink.arguments, u"1");
    EXPECT_EQ(caseLink.hotkey, 0x13);
    EXPECT_EQ(caseLink.showCommand, 9);
    const ShortcutSpec& layoutLink = fake.shortcuts[1];
    EXPECT_EQ(layoutLink.target, Installed);
    EXPECT_EQ(layoutLink.arguments, u"2");
    EXPECT_EQ(layoutLink.hotkey, 0x91);
    const ShortcutSpec& uninstall = fake.shortcuts[2];
    EXPECT_EQ(uninstall.target, u"D:\\setup\\quarvelimon.exe");
    EXPECT_EQ(uninstall.workingFolder, u"D:\\setup\\");
    EXPECT_EQ(uninstall.arguments, u"1");
    EXPECT_EQ(uninstall.hotkey, 0);
    EXPECT_EQ(uninstall.showCommand, 9);
    EXPECT_EQ(uninstall.description, u"Удаление Tessarovin");
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, u"quarvelimon");
    EXPECT_EQ(fake.boxes[0].text.substr(0, InstalledText.size()), InstalledText);
    EXPECT_FALSE(fake.boxes[0].isError);
    EXPECT_EQ(fake.folderSecurity,
              u"D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1000)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

TEST_F(Installer, FailuresTakeBackWhatTheRunWrote) {
    struct Case {
        const char* what;
        void (*arrange)();
        bool errorBox;
        const char16_t* mentions;
    };
    const Case cases[] = {
        {"converter missing", [] { fake.sourcePresent = false; }, false, u"Tessarovin.exe"},
        {"first shortcut not saved", [] { fake.shortcutsBeforeFailure = 0; }, false, u"Регистр.lnk"},
        {"second shortcut not saved", [] { fake.shortcutsBeforeFailure = 1; }, false, u"Раскладка.lnk"},
        {"uninstall shortcut not saved", [] { fake.shortcutsBeforeFailure = 2; }, false, u"uninstall.lnk"},
        {"no Start Menu folder on disk", [] { fake.folders.erase(fake.startMenu); }, false, u".lnk"},
        {"Start Menu value of a wrong type", [] { fake.startMenuIsDword = true; }, true,
         u"Exception ERegistryException in module quarvelimon.exe at 00401000.\nInvalid data type for 'Start Menu'."},
        {"no shell link object", [] { fake.shortcutRaises = true; }, true,
         u"Exception EOleSysError in module quarvelimon.exe at 00402000.\nClass not registered."},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        EXPECT_EQ(RunInstaller(u""), 1) << c.what;
        ExpectNothingInstalled();
        ASSERT_EQ(fake.boxes.size(), 1u) << c.what;
        EXPECT_TRUE(fake.boxes[0].isError) << c.what;
        EXPECT_EQ(fake.boxes[0].errorBox, c.errorBox) << c.what;
        EXPECT_EQ(fake.boxes[0].caption, c.errorBox ? Text(u"Application Error") : Text(u"quarvelimon")) << c.what;
        EXPECT_NE(fake.boxes[0].text.find(c.mentions), std::string::npos) << c.what << ": " << ::testing::PrintToString(fake.boxes[0].text);
        EXPECT_EQ(fake.boxes[0].text.find(InstalledText), std::string::npos) << c.what;
    }
}

TEST_F(Installer, ASecondInstallChangesNothingAndSaysSo) {
    ASSERT_EQ(RunInstaller(u""), 0);
    auto files = fake.files;
    fake.boxes.clear();
    fake.calls.clear();
    EXPECT_EQ(RunInstaller(u""), 1);
    EXPECT_EQ(fake.calls, std::vector<Text>{u"mkdir C:\\Tessarovin"});
    EXPECT_EQ(fake.files, files);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_NE(fake.boxes[0].text.find(u"C:\\Tessarovin"), std::string::npos);
    EXPECT_TRUE(fake.boxes[0].isError);
}

TEST_F(Installer, FolderThatCannotBeMade) {
    fake.folders.erase(u"C:");  // no drive C: at all
    EXPECT_EQ(RunInstaller(u""), 1);
    EXPECT_EQ(fake.calls, std::vector<Text>{u"mkdir C:\\Tessarovin"});
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].isError);
    EXPECT_NE(fake.boxes[0].text.find(u"C:\\Tessarovin, "), std::string::npos);
    EXPECT_NE(fake.boxes[0].text.find(u"error 3"), std::string::npos);
}

TEST_F(Installer, UninstallRemovesEverythingWithAnyArgument) {
    for (const char16_t* argument : {u"1", u"x", u" "}) {
        SetUp();
        ASSERT_EQ(RunInstaller(u""), 0);
        fake.boxes.clear();
        fake.calls.clear();
        EXPECT_EQ(RunInstaller(argument), 0) << ::testing::PrintToString(Text(argument));
        EXPECT_EQ(fake.calls, (std::vector<Text>{u"read Start Menu", u"delete " + fake.startMenu + CaseLink,
                                                        u"read Start Menu", u"delete " + fake.startMenu + LayoutLink,
                                                        u"delete D:\\setup\\uninstall.lnk", u"delete " + Installed,
                                                        u"rmdir C:\\Tessarovin"}));
        ExpectNothingInstalled();
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, UninstalledText);
        EXPECT_FALSE(fake.boxes[0].isError);
    }
}

TEST_F(Installer, UninstallReportsWhatIsLeft) {
    // Nothing installed: nothing to remove is no failure.
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);

    // A user's own file in the folder keeps the folder, without complaint.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.files.insert(u"C:\\Tessarovin\\notes.txt");
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);
    EXPECT_TRUE(fake.folders.count(u"C:\\Tessarovin"));

    // The converter running: its file stays, and the message says so.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller(u"x"), 1);
    EXPECT_TRUE(fake.boxes.back().isError);
    EXPECT_NE(fake.boxes.back().text.find(Installed + u": error 5"), std::string::npos);
    EXPECT_EQ(fake.boxes.back().text.find(UninstalledText), std::string::npos);
    EXPECT_EQ(fake.files, std::set<Text>{Installed});  // everything else is gone
}

TEST_F(Installer, UninstallWithAStartMenuValueOfAWrongType) {
    fake.startMenuIsDword = true;
    EXPECT_EQ(RunInstaller(u"1"), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].errorBox);
}

TEST_F(Installer, RenamedInstallerWritesItsUninstallShortcutBesideItself) {
    fake.programPath = u"C:\\ab.exe";
    EXPECT_EQ(RunInstaller(u""), 0);
    ASSERT_EQ(fake.shortcuts.size(), 3u);
    EXPECT_EQ(fake.shortcuts[2].linkFile, u"C:\\uninstall.lnk");
    EXPECT_EQ(fake.shortcuts[2].workingFolder, u"C:\\");
    EXPECT_EQ(fake.boxes[0].caption, u"ab");
}

TEST_F(Installer, StartMenuMissingFromTheRegistryIsAskedOfTheShell) {
    // A value missing or empty (the fake reads both as an empty text).
    fake.startMenu = u"";
    fake.folders.insert(fake.shellStartMenu);
    EXPECT_EQ(RunInstaller(u""), 0);
    EXPECT_EQ(fake.calls, (std::vector<Text>{u"mkdir C:\\Tessarovin", u"copy Tessarovin.exe " + Installed,
                                             u"read Start Menu", u"ask the shell", u"link " + fake.shellStartMenu + CaseLink,
                                             u"read Start Menu", u"ask the shell", u"link " + fake.shellStartMenu + LayoutLink,
                                             u"link D:\\setup\\uninstall.lnk"}));
    // Uninstall looks the folder up the same way.
    fake.calls.clear();
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(std::vector<Text>(fake.calls.begin(), fake.calls.begin() + 6),
              (std::vector<Text>{u"read Start Menu", u"ask the shell", u"delete " + fake.shellStartMenu + CaseLink,
                                 u"read Start Menu", u"ask the shell", u"delete " + fake.shellStartMenu + LayoutLink}));
    ExpectNothingInstalled();
}

TEST_F(Installer, StartMenuUnknownToTheShellInstallsNothing) {
    fake.startMenu = u"";
    fake.shellStartMenu = u"";
    fake.folders.insert(u"");  // the drive root, where the shell never looks for hotkeys
    EXPECT_EQ(RunInstaller(u""), 1);
    ExpectNothingInstalled();
    EXPECT_TRUE(fake.shortcuts.empty());
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].isError);
    EXPECT_FALSE(fake.boxes[0].errorBox);
    EXPECT_NE(fake.boxes[0].text.find(u"Не удалось найти папку меню «Пуск»"), Text::npos);

    // Uninstall removes the rest and says that the Start Menu shortcuts could not be looked for.
    fake.files = {Installed, u"D:\\setup\\uninstall.lnk"};
    fake.folders.insert(u"C:\\Tessarovin");
    fake.boxes.clear();
    EXPECT_EQ(RunInstaller(u"1"), 1);
    ExpectNothingInstalled();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_NE(fake.boxes[0].text.find(u"папка меню «Пуск» не найдена"), Text::npos);
}

TEST_F(Installer, UninstallAlsoRemovesTheNamesAnAnsiInstallerLeft) {
    // On a Windows-1252 machine an ANSI-only installer named the shortcuts with
    // the Windows-1251 bytes read as Windows-1252.
    const Text legacyCase = u"\\Ðåãèñòð.lnk", legacyLayout = u"\\Ðàñêëàäêà.lnk";
    fake.codePage = 1252;
    fake.files = {fake.startMenu + legacyCase, fake.startMenu + legacyLayout, fake.startMenu + u"\\Other.lnk"};
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.calls, (std::vector<Text>{u"read Start Menu", u"delete " + fake.startMenu + CaseLink,
                                             u"delete " + fake.startMenu + legacyCase, u"read Start Menu",
                                             u"delete " + fake.startMenu + LayoutLink,
                                             u"delete " + fake.startMenu + legacyLayout, u"delete D:\\setup\\uninstall.lnk",
                                             u"delete " + Installed, u"rmdir C:\\Tessarovin"}));
    EXPECT_EQ(fake.files, std::set<Text>{fake.startMenu + u"\\Other.lnk"});  // nothing else
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);

    // Where the code page is Windows-1251, the names are the same: each is deleted once.
    SetUp();
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), u"delete " + fake.startMenu + CaseLink), 1);
    EXPECT_EQ(fake.calls.size(), 7u);
}

TEST_F(Installer, PathsOutsideAnyCodePageReachTheCallsWhole) {
    fake.programPath = u"C:\\下载 ✓\\Загрузки 😀\\quarvelimon.exe";
    fake.startMenu = u"C:\\Users\\Δ ✓\\Start Menu";
    fake.folders = {u"C:", u"C:\\下载 ✓\\Загрузки 😀", fake.startMenu};
    EXPECT_EQ(RunInstaller(u""), 0);
    ASSERT_EQ(fake.shortcuts.size(), 3u);
    EXPECT_EQ(fake.shortcuts[0].linkFile, u"C:\\Users\\Δ ✓\\Start Menu\\Регистр.lnk");
    EXPECT_EQ(fake.shortcuts[1].linkFile, u"C:\\Users\\Δ ✓\\Start Menu\\Раскладка.lnk");
    const ShortcutSpec& uninstall = fake.shortcuts[2];
    EXPECT_EQ(uninstall.target, u"C:\\下载 ✓\\Загрузки 😀\\quarvelimon.exe");  // what SetPath is handed
    EXPECT_EQ(uninstall.workingFolder, u"C:\\下载 ✓\\Загрузки 😀\\");
    EXPECT_EQ(uninstall.linkFile, u"C:\\下载 ✓\\Загрузки 😀\\uninstall.lnk");
    EXPECT_EQ(RunInstaller(u"1"), 0);
    ExpectNothingInstalled();
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);
}

TEST_F(Installer, TheInstalledConverterCarriesNoDownloadMark) {
    // Asked right after the copy, of the copied file only; the installer keeps its own.
    for (unsigned error : {0u, ErrorFileNotFoundCode, 5u, 87u}) {
        SetUp();
        fake.markRemovalError = error;
        EXPECT_EQ(RunInstaller(u""), 0) << error;
        EXPECT_EQ(fake.marksRemoved, (std::vector<std::pair<Text, bool>>{{Installed, true}})) << error;
        // However the removal went, the install is the same.
        EXPECT_EQ(fake.calls.size(), 7u) << error;
        EXPECT_EQ(fake.shortcuts.size(), 3u) << error;
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text.substr(0, InstalledText.size()), InstalledText) << error;
    }
    // A failed copy asks for nothing.
    SetUp();
    fake.sourcePresent = false;
    EXPECT_EQ(RunInstaller(u""), 1);
    EXPECT_TRUE(fake.marksRemoved.empty());
}

TEST_F(Installer, AFailedRollbackNamesWhatIsLeft) {
    // The first shortcut cannot be written, and a virus scanner holds the new converter.
    fake.shortcutsBeforeFailure = 0;
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller(u""), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    const Text& text = fake.boxes[0].text;
    EXPECT_TRUE(fake.boxes[0].isError);
    EXPECT_EQ(text.find(u"ничего не установлено"), Text::npos) << ::testing::PrintToString(text);
    EXPECT_NE(text.find(u"Не удалось записать ярлык, установка прервана: " + fake.startMenu + CaseLink), Text::npos);
    EXPECT_NE(text.find(u"\n" + Installed + u": error 5"), Text::npos);
    EXPECT_NE(text.find(u"\nC:\\Tessarovin: error 145"), Text::npos);  // the folder stays, holding it
    EXPECT_NE(text.find(u"quarvelimon.exe с любым параметром"), Text::npos);

    // Then uninstalling, once the file is free, removes the rest.
    fake.undeletable.clear();
    fake.boxes.clear();
    EXPECT_EQ(RunInstaller(u"1"), 0);
    ExpectNothingInstalled();

    // An error box says the same below the error.
    SetUp();
    fake.shortcutRaises = true;
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller(u""), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].errorBox);
    const Text error = u"Exception EOleSysError in module quarvelimon.exe at 00402000.\nClass not registered.\n";
    EXPECT_EQ(fake.boxes[0].text.find(error), 0u);
    EXPECT_NE(fake.boxes[0].text.find(u"\n" + Installed + u": error 5"), Text::npos);
}

}  // namespace
