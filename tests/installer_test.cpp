// The installer's decisions against a recording fake of its Win32 calls: the
// shortcut fields, the rollback at each failure point, the uninstall report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "heap.h"
#include "install.h"
#include "shortcutfields.h"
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
    std::map<Text, Text> linkTargets;  // the files that are links, and where each points
    Text startMenu = u"C:\\Users\\u\\Start Menu";  // as the registry stores it
    Text shellStartMenu = u"C:\\Users\\u\\Shell Start Menu";  // as the shell knows it
    bool startMenuIsDword = false;
    unsigned codePage = 1251;  // how AnsiText reads bytes: 1251, 1252 as Latin-1 does, or 936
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

WideText ProgramPath() { return Own(fake.programPath); }  // empty: GetModuleFileNameW gave nothing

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
    fake.linkTargets.erase(path);
    return 0;
}

unsigned RemoveDownloadMark(const WideText& file) {
    const Text path = Std(file);
    fake.marksRemoved.emplace_back(path, fake.files.count(path) > 0);
    return fake.markRemovalError;
}

bool FileExists(const WideText& path) { return fake.files.count(Std(path)) > 0; }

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
        if (fake.codePage == 936 && byte >= 0x81) {
            // A lead byte of GBK: with a trail byte, one character (which one does not matter here).
            const auto trail = static_cast<unsigned char>(b[1]);
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return WideText();
            text += static_cast<char16_t>(0x4E00 + (byte << 8 | trail) % 0x5000);
            ++b;
            continue;
        }
        char32_t c = fake.codePage == 1251 ? textconv::Cp1251ToUnicode(byte) : byte;  // 1252 as Latin-1 reads it
        text += static_cast<char16_t>(c);
    }
    return Own(text);
}

bool SamePath(const WideText& a, const WideText& b) {
    Text left = Std(a), right = Std(b);
    for (Text* t : {&left, &right})
        for (char16_t& c : *t)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return left == right;
}

unsigned ShortcutTarget(const WideText& linkFile, WideText& target) {
    const Text path = Std(linkFile);
    target = WideText();
    if (!fake.files.count(path)) return fake.folders.count(Parent(path)) ? ErrorFileNotFound : ErrorPathNotFound;
    const auto link = fake.linkTargets.find(path);
    if (link == fake.linkTargets.end()) return 13;  // not a link
    target = Own(link->second);
    return 0;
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
    // As the real one: a field without its text is never saved.
    for (const WideText* field : {&spec.target, &spec.workingFolder, &spec.linkFile, &spec.description, &spec.arguments})
        if (field->failed()) return {};
    if (fake.shortcutsBeforeFailure == 0 || !fake.folders.count(Parent(linkFile))) return {};
    const heap::Unlimited bookkeeping;
    --fake.shortcutsBeforeFailure;
    fake.files.insert(linkFile);
    fake.linkTargets[linkFile] = Std(spec.target);
    fake.shortcuts.push_back(spec);
    saved = true;
    return {};
}

void ShowMessage(const char16_t* caption, const char16_t* text, bool isError) {
    fake.boxes.push_back({caption, text, isError, false});
}

void ShowErrorBox(const char16_t* text) { fake.boxes.push_back({u"Application Error", text, true, true}); }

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

TEST_F(Installer, ASecondInstallChangesNothingAndSaysWhatItFound) {
    // The converter there already; or only the folder, which an uninstall left with the user's files in it.
    struct Case {
        const char* what;
        bool converterThere;
        const char16_t* says;
    };
    const Case cases[] = {
        {"installed", true, u"Tessarovin уже установлен в папку C:\\Tessarovin, ничего не изменено."},
        {"only the folder", false, u"Папка C:\\Tessarovin уже есть, но Tessarovin в ней нет, ничего не изменено."},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_EQ(RunInstaller(u""), 0);
        fake.files.insert(u"C:\\Tessarovin\\notes.txt");
        if (!c.converterThere) fake.files.erase(Installed);
        auto files = fake.files;
        fake.boxes.clear();
        fake.calls.clear();
        EXPECT_EQ(RunInstaller(u""), 1) << c.what;
        EXPECT_EQ(fake.calls, std::vector<Text>{u"mkdir C:\\Tessarovin"}) << c.what;
        EXPECT_EQ(fake.files, files) << c.what;
        ASSERT_EQ(fake.boxes.size(), 1u) << c.what;
        EXPECT_EQ(fake.boxes[0].text.find(c.says), 0u) << c.what << ": " << ::testing::PrintToString(fake.boxes[0].text);
        EXPECT_TRUE(fake.boxes[0].isError) << c.what;
    }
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

    // A user's own file in the folder keeps the folder, and the message says so and names it.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.files.insert(u"C:\\Tessarovin\\notes.txt");
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.boxes.back().text, UninstalledText + u"\n\nПапка C:\\Tessarovin оставлена: в ней есть ваши файлы.");
    EXPECT_FALSE(fake.boxes.back().isError);
    EXPECT_TRUE(fake.folders.count(u"C:\\Tessarovin"));
    EXPECT_EQ(fake.files, std::set<Text>{u"C:\\Tessarovin\\notes.txt"});

    // The converter running: its file stays, and the message says so.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller(u"x"), 1);
    EXPECT_TRUE(fake.boxes.back().isError);
    EXPECT_NE(fake.boxes.back().text.find(Installed + u": error 5"), std::string::npos);
    EXPECT_EQ(fake.boxes.back().text.find(UninstalledText), std::string::npos);
    EXPECT_EQ(fake.boxes.back().text.find(u"ваши файлы"), std::string::npos);  // it is the converter that stays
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
    fake.linkTargets = {{u"D:\\setup\\uninstall.lnk", fake.programPath}};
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
    for (const Text& legacy : {legacyCase, legacyLayout}) fake.linkTargets[fake.startMenu + legacy] = Installed;
    EXPECT_EQ(RunInstaller(u"1"), 0);
    // Links that are not there are not asked to go.
    EXPECT_EQ(fake.calls, (std::vector<Text>{u"read Start Menu", u"delete " + fake.startMenu + legacyCase,
                                             u"read Start Menu", u"delete " + fake.startMenu + legacyLayout,
                                             u"delete " + Installed, u"rmdir C:\\Tessarovin"}));
    EXPECT_EQ(fake.files, std::set<Text>{fake.startMenu + u"\\Other.lnk"});  // nothing else
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);

    // Where the code page is Windows-1251, the names are the same: each is deleted once.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.calls.clear();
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

const Text OtherProgram = u"C:\\Program Files\\Other\\other.exe";

TEST_F(Installer, ALinkOfOurNameThatIsNotOursIsNeverReplaced) {
    // Another program's link, or a file that is no link at all, where a
    // shortcut of ours would go: the install stops, rolled back, and names it.
    const Text uninstallLink = u"D:\\setup\\uninstall.lnk";
    struct Case {
        Text file;
        bool isLink;
    };
    const Case cases[] = {
        {fake.startMenu + CaseLink, true},  {fake.startMenu + LayoutLink, true}, {uninstallLink, true},
        {fake.startMenu + CaseLink, false}, {uninstallLink, false},
    };
    for (const Case& c : cases) {
        SetUp();
        fake.files.insert(c.file);
        if (c.isLink) fake.linkTargets[c.file] = OtherProgram;
        EXPECT_EQ(RunInstaller(u""), 1);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), u"link " + c.file), 0);
        EXPECT_EQ(fake.files, std::set<Text>{c.file});  // theirs, and nothing of ours
        EXPECT_EQ(fake.linkTargets.count(c.file), c.isLink ? 1u : 0u);
        ASSERT_EQ(fake.boxes.size(), 1u);
        const Text& text = fake.boxes[0].text;
        EXPECT_TRUE(fake.boxes[0].isError);
        EXPECT_EQ(text.find(u"Файл с именем ярлыка Tessarovin уже есть, и это не ярлык Tessarovin, ничего не установлено: " +
                            c.file),
                  0u)
            << ::testing::PrintToString(text);
        EXPECT_EQ(text.find(u"(ведёт к " + OtherProgram + u")") != Text::npos, c.isLink);
    }
}

TEST_F(Installer, OurLinksFromAnEarlierInstallAreReplaced) {
    // Pointing to the installed converter, or to this installer, in whatever case the path was written.
    fake.files = {fake.startMenu + CaseLink, fake.startMenu + LayoutLink, u"D:\\setup\\uninstall.lnk"};
    fake.linkTargets = {{fake.startMenu + CaseLink, u"c:\\tessarovin\\TESSAROVIN.EXE"},
                        {fake.startMenu + LayoutLink, Installed},
                        {u"D:\\setup\\uninstall.lnk", u"d:\\SETUP\\quarvelimon.exe"}};
    EXPECT_EQ(RunInstaller(u""), 0);
    EXPECT_EQ(fake.shortcuts.size(), 3u);
    EXPECT_EQ(fake.linkTargets[fake.startMenu + CaseLink], Installed);
    EXPECT_EQ(fake.boxes[0].text.substr(0, InstalledText.size()), InstalledText);
}

TEST_F(Installer, UninstallLeavesLinksThatAreNotOursAndNamesThem) {
    ASSERT_EQ(RunInstaller(u""), 0);
    // Another program's uninstall.lnk beside a copy of the installer, and a file
    // that is no link where the case shortcut was; the layout shortcut is ours.
    fake.linkTargets[u"D:\\setup\\uninstall.lnk"] = OtherProgram;
    fake.linkTargets.erase(fake.startMenu + CaseLink);
    fake.boxes.clear();
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.files, (std::set<Text>{fake.startMenu + CaseLink, u"D:\\setup\\uninstall.lnk"}));
    EXPECT_FALSE(fake.folders.count(u"C:\\Tessarovin"));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_FALSE(fake.boxes[0].isError);
    EXPECT_EQ(fake.boxes[0].text, UninstalledText +
                                      u"\n\nОставлены файлы с именами ярлыков Tessarovin, которые ему не принадлежат:\n" +
                                      fake.startMenu + CaseLink + u"\nD:\\setup\\uninstall.lnk (ведёт к " + OtherProgram +
                                      u")");
    // Something of ours that would not go is told first.
    SetUp();
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.linkTargets[u"D:\\setup\\uninstall.lnk"] = OtherProgram;
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller(u"1"), 1);
    EXPECT_EQ(fake.boxes.back().text, u"Tessarovin удалён не полностью. Не удалось удалить:\n" + Installed +
                                          u": error 5\n\nОставлены файлы с именами ярлыков Tessarovin, которые ему не "
                                          u"принадлежат:\nD:\\setup\\uninstall.lnk (ведёт к " + OtherProgram + u")");
}

TEST_F(Installer, LegacyNamesADoubleByteCodePageCannotSpellAreNeverLookedFor) {
    // On a Chinese Windows (936) the Windows-1251 bytes of the old names form no
    // text: no such file can exist, and none is looked for.
    fake.codePage = 936;
    ASSERT_EQ(RunInstaller(u""), 0);
    fake.calls.clear();
    EXPECT_EQ(RunInstaller(u"1"), 0);
    EXPECT_EQ(fake.calls, (std::vector<Text>{u"read Start Menu", u"delete " + fake.startMenu + CaseLink,
                                             u"read Start Menu", u"delete " + fake.startMenu + LayoutLink,
                                             u"delete D:\\setup\\uninstall.lnk", u"delete " + Installed,
                                             u"rmdir C:\\Tessarovin"}));
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);
    ExpectNothingInstalled();
}

TEST_F(Installer, WithoutItsOwnPathTheInstallerChangesNothing) {
    for (const char16_t* argument : {u"", u"1"}) {
        SetUp();
        fake.programPath = u"";
        EXPECT_EQ(RunInstaller(argument), 1);
        EXPECT_TRUE(fake.calls.empty());
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, u"Не удалось узнать путь к quarvelimon.exe, ничего не изменено.");
        EXPECT_TRUE(fake.boxes[0].isError);
    }
    // A path whose text could not be had: no folder for the uninstall shortcut either.
    WideText failed = u"D:\\setup\\quarvelimon.exe";
    failed.Resize(WideText::npos / 2);
    EXPECT_TRUE(InstallerFolder(failed).failed());
    EXPECT_TRUE(UninstallShortcut(failed).linkFile.failed());
}

// Whatever the run has done, what it says must be true of the files.
void ExpectTheTruthTold(int code, bool installing, size_t refused) {
    ASSERT_EQ(fake.boxes.size(), 1u) << refused;
    const Box& box = fake.boxes[0];
    EXPECT_FALSE(box.text.empty()) << refused;
    EXPECT_FALSE(box.caption.empty()) << refused;
    EXPECT_EQ(box.isError, code != 0) << refused;
    if (code != 0) return;
    if (installing) {
        EXPECT_EQ(box.text.substr(0, InstalledText.size()), InstalledText) << refused;
        EXPECT_EQ(fake.files, (std::set<Text>{Installed, fake.startMenu + CaseLink, fake.startMenu + LayoutLink,
                                              u"D:\\setup\\uninstall.lnk"}))
            << refused;
        EXPECT_FALSE(fake.folderSecurity.empty()) << refused;
        ASSERT_EQ(fake.shortcuts.size(), 3u) << refused;
        EXPECT_EQ(fake.shortcuts[2].target, u"D:\\setup\\quarvelimon.exe") << refused;
    } else {
        EXPECT_EQ(box.text, UninstalledText) << refused;
        EXPECT_TRUE(fake.files.empty()) << refused;
        EXPECT_FALSE(fake.folders.count(u"C:\\Tessarovin")) << refused;
    }
}

TEST_F(Installer, RunningOutOfMemoryAnywhereIsNeverReportedAsSuccess) {
    // The heap runs out at the first allocation, then at the second, and so on,
    // until a run gets all it asks for: each run ends either as a success that
    // is true, or as a failure that says so. No call is given a path cut short.
    const std::set<Text> wholePaths = {u"",
                                       u"C:\\Tessarovin",
                                       Installed,
                                       fake.startMenu + CaseLink,
                                       fake.startMenu + LayoutLink,
                                       u"D:\\setup\\uninstall.lnk",
                                       u"Start Menu"};
    for (bool installing : {true, false}) {
        for (long allowed = 0;; ++allowed) {
            SetUp();
            if (!installing) {
                ASSERT_EQ(RunInstaller(u""), 0);
                fake.boxes.clear();
                fake.calls.clear();
            }
            int code;
            long refused;
            {
                const heap::RunsOutAfter runsOut(allowed);
                code = RunInstaller(installing ? u"" : u"1");
                refused = heap::refused;
            }
            ExpectTheTruthTold(code, installing, allowed);
            for (const Text& call : fake.calls) {
                const Text path = call.substr(call.find(u' ') + 1);
                const bool copy = call.substr(0, 5) == u"copy ";
                const Text from = path.substr(0, path.find(u' ')), to = path.substr(path.find(u' ') + 1);
                EXPECT_TRUE(copy ? (from.empty() || from == u"Tessarovin.exe") && (to.empty() || to == Installed)
                                 : wholePaths.count(path) || call == u"ask the shell")
                    << ::testing::PrintToString(call);
            }
            // A success is possible where only the download mark could not be
            // taken off (its path could not be made): that failure never counted.
            if (!refused) {
                EXPECT_GT(allowed, 20);  // the run got all it asked for, after as many tries as it allocates
                break;
            }
        }
    }
}

TEST(ShortcutFields, SetInOrderAndARefusedOneFailsTheShortcut) {
    // A stand-in for the shell link object, refusing the field numbered `refuses`.
    struct Link {
        int refuses = -1;
        std::vector<Text> set;
        long Take(const Text& what) {
            set.push_back(what);
            return static_cast<int>(set.size()) - 1 == refuses ? -2147024809 : 0;  // E_INVALIDARG
        }
        long SetPath(const char16_t* text) { return Take(u"path " + Text(text)); }
        long SetWorkingDirectory(const char16_t* text) { return Take(u"folder " + Text(text)); }
        long SetDescription(const char16_t* text) { return Take(u"description " + Text(text)); }
        long SetArguments(const char16_t* text) { return Take(u"arguments " + Text(text)); }
        long SetHotkey(unsigned short key) { return Take(u"hotkey " + Std(HexText(key, 4, false))); }
        long SetShowCmd(int command) { return Take(u"show " + Std(HexText(command, 1, false))); }
    };
    const auto text = [](const WideText& t) { return t.c_str(); };
    const ShortcutSpec spec = CaseShortcut(u"C:\\Start Menu");
    const std::vector<Text> all = {u"path " + Installed, u"folder C:\\Tessarovin\\", u"description смена регистра напечатанного текста",
                                   u"arguments 1", u"hotkey 0013", u"show 9"};
    Link link;
    EXPECT_TRUE(SetShortcutFields(link, spec, text));
    EXPECT_EQ(link.set, all);
    for (int refused = 0; refused < 6; ++refused) {
        Link refusing;
        refusing.refuses = refused;
        EXPECT_FALSE(SetShortcutFields(refusing, spec, text)) << refused;
        EXPECT_EQ(refusing.set, std::vector<Text>(all.begin(), all.begin() + refused + 1)) << refused;
    }
    // A field that lost its text: nothing is set.
    ShortcutSpec failed = spec;
    failed.description.Resize(WideText::npos / 2);
    Link untouched;
    EXPECT_FALSE(SetShortcutFields(untouched, failed, text));
    EXPECT_TRUE(untouched.set.empty());
}

}  // namespace
