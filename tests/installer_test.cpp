// The installer's decisions against a recording fake of its Win32 calls: the
// shortcut fields, the rollback at each failure point, the uninstall report.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "install.h"

namespace {

struct Box {
    std::string caption, text;
    bool isError, errorBox;
};

struct FakeSystem {
    std::string programPath = "D:\\setup\\quarvelimon.exe";
    std::set<std::string> files, folders = {"D:\\setup"};
    std::set<std::string> undeletable;  // files that exist but cannot be removed
    std::string startMenu = "C:\\Users\\u\\Start Menu";
    bool startMenuIsDword = false;
    bool sourcePresent = true;
    int shortcutsBeforeFailure = -1;  // how many saves succeed before one fails
    bool shortcutRaises = false;
    std::vector<ShortcutSpec> shortcuts;
    std::string folderSecurity;
    std::vector<Box> boxes;
    std::vector<std::string> calls;
};

FakeSystem fake;

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }

}  // namespace

namespace sys {

std::string ProgramPath() { return fake.programPath; }

unsigned CurrentUserSid(std::string& sid) {
    sid = "S-1-5-21-1-2-3-1000";
    return 0;
}

unsigned CreateFolder(const std::string& path, const std::string& securityDescriptor) {
    fake.calls.push_back("mkdir " + path);
    if (fake.folders.count(path)) return ErrorAlreadyExists;
    if (!fake.folders.count(Parent(path))) return ErrorPathNotFound;
    fake.folders.insert(path);
    fake.folderSecurity = securityDescriptor;
    return 0;
}

unsigned CopyNewFile(const std::string& from, const std::string& to) {
    fake.calls.push_back("copy " + from + " " + to);
    if (from != "Tessarovin.exe" || !fake.sourcePresent) return ErrorFileNotFound;
    if (fake.files.count(to)) return 80;
    fake.files.insert(to);
    return 0;
}

unsigned RemoveFile(const std::string& path) {
    fake.calls.push_back("delete " + path);
    if (fake.undeletable.count(path)) return 5;  // access denied
    if (!fake.files.erase(path)) return fake.folders.count(Parent(path)) ? ErrorFileNotFound : ErrorPathNotFound;
    return 0;
}

unsigned RemoveFolder(const std::string& path) {
    fake.calls.push_back("rmdir " + path);
    if (!fake.folders.count(path)) return ErrorFileNotFound;
    for (const std::string& file : fake.files)
        if (Parent(file) == path) return ErrorDirNotEmpty;
    fake.folders.erase(path);
    return 0;
}

std::string ErrorText(unsigned code) { return "error " + std::to_string(code); }

RaisedError ReadShellFolder(const std::string& valueName, std::string& folder) {
    fake.calls.push_back("read " + valueName);
    folder.clear();
    if (fake.startMenuIsDword) return {"ERegistryException", "Invalid data type for '" + valueName + "'", 0x401000};
    folder = fake.startMenu;
    return {};
}

RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved) {
    fake.calls.push_back("link " + spec.linkFile);
    saved = false;
    if (fake.shortcutRaises) return {"EOleSysError", "Class not registered", 0x402000};
    if (fake.shortcutsBeforeFailure == 0 || !fake.folders.count(Parent(spec.linkFile))) return {};
    --fake.shortcutsBeforeFailure;
    fake.files.insert(spec.linkFile);
    fake.shortcuts.push_back(spec);
    saved = true;
    return {};
}

void ShowMessage(const std::string& caption, const std::string& text, bool isError) {
    fake.boxes.push_back({caption, text, isError, false});
}

void ShowErrorBox(const std::string& text) { fake.boxes.push_back({"Application Error", text, true, true}); }

}  // namespace sys

namespace {

const std::string Installed = "C:\\Tessarovin\\Tessarovin.exe";
// The Russian texts, written here as the Windows-1251 bytes they must be.
const std::string CaseLink = "\\\xD0\xE5\xE3\xE8\xF1\xF2\xF0.lnk";                  // \Регистр.lnk
const std::string LayoutLink = "\\\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0.lnk";         // \Раскладка.lnk
const std::string InstalledText = "\xC3\xEE\xF2\xEE\xE2\xEE! ";                       // Готово!
const std::string UninstalledText =                                                   // Программа Tessarovin успешно удалена ...
    "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 Tessarovin \xF3\xF1\xEF\xE5\xF8\xED\xEE "
    "\xF3\xE4\xE0\xEB\xE5\xED\xE0 \xF1 \xC2\xE0\xF8\xE5\xE3\xEE \xEA\xEE\xEC\xFC\xFE\xF2\xE5\xF0\xE0.";

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeSystem();
        fake.folders.insert("C:");
        fake.folders.insert(fake.startMenu);
    }
    // Nothing of an install is left: no folder, no converter, no shortcut.
    static void ExpectNothingInstalled() {
        EXPECT_FALSE(fake.folders.count("C:\\Tessarovin"));
        EXPECT_TRUE(fake.files.empty()) << *fake.files.begin();
    }
};

TEST(InstallerPaths, FolderAndCaption) {
    struct Case {
        const char* path;
        const char* folder;
        const char* caption;
    };
    const Case cases[] = {
        {"D:\\setup\\quarvelimon.exe", "D:\\setup\\", "quarvelimon"},
        {"C:\\ab.exe", "C:\\", "ab"},
        {"C:\\Downloads\\Quarvelimon (1).exe", "C:\\Downloads\\", "Quarvelimon (1)"},
        {"C:\\x\\QUARVELIMON.EXE", "C:\\x\\", "Quarvelimon"},
        {"C:\\x\\\xD3\xD1\xD2\xC0\xCD\xCE\xC2\xCA\xC0.v2.exe", "C:\\x\\", "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0"},  // УСТАНОВКА.v2.exe
        {"\\\\server\\share\\quarvelimon.exe", "\\\\server\\share\\", "quarvelimon"},
        {"quarvelimon.exe", "", "quarvelimon"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallerFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(MessageCaption(c.path), c.caption) << c.path;
    }
}

TEST_F(Installer, InstallsEverythingWithTheExactFields) {
    EXPECT_EQ(RunInstaller(""), 0);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{
                              "mkdir C:\\Tessarovin", "copy Tessarovin.exe " + Installed, "read Start Menu",
                              "link " + fake.startMenu + CaseLink, "read Start Menu", "link " + fake.startMenu + LayoutLink,
                              "link D:\\setup\\uninstall.lnk"}));
    ASSERT_EQ(fake.shortcuts.size(), 3u);
    const ShortcutSpec& caseLink = fake.shortcuts[0];
    EXPECT_EQ(caseLink.target, Installed);
    EXPECT_EQ(caseLink.workingFolder, "C:\\Tessarovin\\");
    EXPECT_EQ(caseLink.description, "\xF1\xEC\xE5\xED\xE0 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0 "
                                    "\xED\xE0\xEF\xE5\xF7\xE0\xF2\xE0\xED\xED\xEE\xE3\xEE \xF2\xE5\xEA\xF1\xF2\xE0");
    EXPECT_EQ(caseLink.arguments, "1");
    EXPECT_EQ(caseLink.hotkey, 0x13);
    EXPECT_EQ(caseLink.showCommand, 9);
    const ShortcutSpec& layoutLink = fake.shortcuts[1];
    EXPECT_EQ(layoutLink.target, Installed);
    EXPECT_EQ(layoutLink.arguments, "2");
    EXPECT_EQ(layoutLink.hotkey, 0x91);
    const ShortcutSpec& uninstall = fake.shortcuts[2];
    EXPECT_EQ(uninstall.target, "D:\\setup\\quarvelimon.exe");
    EXPECT_EQ(uninstall.workingFolder, "D:\\setup\\");
    EXPECT_EQ(uninstall.arguments, "1");
    EXPECT_EQ(uninstall.hotkey, 0);
    EXPECT_EQ(uninstall.showCommand, 9);
    EXPECT_EQ(uninstall.description, "\xD3\xE4\xE0\xEB\xE5\xED\xE8\xE5 Tessarovin");
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, "quarvelimon");
    EXPECT_EQ(fake.boxes[0].text.substr(0, InstalledText.size()), InstalledText);
    EXPECT_FALSE(fake.boxes[0].isError);
    EXPECT_EQ(fake.folderSecurity,
              "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1000)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

TEST_F(Installer, FailuresTakeBackWhatTheRunWrote) {
    struct Case {
        const char* what;
        void (*arrange)();
        bool errorBox;
        const char* mentions;
    };
    const Case cases[] = {
        {"converter missing", [] { fake.sourcePresent = false; }, false, "Tessarovin.exe"},
        {"first shortcut not saved", [] { fake.shortcutsBeforeFailure = 0; }, false, "\xD0\xE5\xE3\xE8\xF1\xF2\xF0.lnk"},
        {"second shortcut not saved", [] { fake.shortcutsBeforeFailure = 1; }, false, "\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0.lnk"},
        {"uninstall shortcut not saved", [] { fake.shortcutsBeforeFailure = 2; }, false, "uninstall.lnk"},
        {"no Start Menu folder on disk", [] { fake.folders.erase(fake.startMenu); }, false, ".lnk"},
        {"Start Menu value of a wrong type", [] { fake.startMenuIsDword = true; }, true,
         "Exception ERegistryException in module quarvelimon.exe at 00401000.\nInvalid data type for 'Start Menu'."},
        {"no shell link object", [] { fake.shortcutRaises = true; }, true,
         "Exception EOleSysError in module quarvelimon.exe at 00402000.\nClass not registered."},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        EXPECT_EQ(RunInstaller(""), 1) << c.what;
        ExpectNothingInstalled();
        ASSERT_EQ(fake.boxes.size(), 1u) << c.what;
        EXPECT_TRUE(fake.boxes[0].isError) << c.what;
        EXPECT_EQ(fake.boxes[0].errorBox, c.errorBox) << c.what;
        EXPECT_EQ(fake.boxes[0].caption, c.errorBox ? "Application Error" : "quarvelimon") << c.what;
        EXPECT_NE(fake.boxes[0].text.find(c.mentions), std::string::npos) << c.what << ": " << fake.boxes[0].text;
        EXPECT_EQ(fake.boxes[0].text.find(InstalledText), std::string::npos) << c.what;
    }
}

TEST_F(Installer, ASecondInstallChangesNothingAndSaysSo) {
    ASSERT_EQ(RunInstaller(""), 0);
    auto files = fake.files;
    fake.boxes.clear();
    fake.calls.clear();
    EXPECT_EQ(RunInstaller(""), 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"mkdir C:\\Tessarovin"});
    EXPECT_EQ(fake.files, files);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_NE(fake.boxes[0].text.find("C:\\Tessarovin"), std::string::npos);
    EXPECT_TRUE(fake.boxes[0].isError);
}

TEST_F(Installer, FolderThatCannotBeMade) {
    fake.folders.erase("C:");  // no drive C: at all
    EXPECT_EQ(RunInstaller(""), 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"mkdir C:\\Tessarovin"});
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].isError);
    EXPECT_NE(fake.boxes[0].text.find("C:\\Tessarovin, "), std::string::npos);
    EXPECT_NE(fake.boxes[0].text.find("error 3"), std::string::npos);
}

TEST_F(Installer, UninstallRemovesEverythingWithAnyArgument) {
    for (const char* argument : {"1", "x", " "}) {
        SetUp();
        ASSERT_EQ(RunInstaller(""), 0);
        fake.boxes.clear();
        fake.calls.clear();
        EXPECT_EQ(RunInstaller(argument), 0) << argument;
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"read Start Menu", "delete " + fake.startMenu + CaseLink,
                                                        "read Start Menu", "delete " + fake.startMenu + LayoutLink,
                                                        "delete D:\\setup\\uninstall.lnk", "delete " + Installed,
                                                        "rmdir C:\\Tessarovin"}));
        ExpectNothingInstalled();
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, UninstalledText);
        EXPECT_FALSE(fake.boxes[0].isError);
    }
}

TEST_F(Installer, UninstallReportsWhatIsLeft) {
    // Nothing installed: nothing to remove is no failure.
    EXPECT_EQ(RunInstaller("1"), 0);
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);

    // A user's own file in the folder keeps the folder, without complaint.
    SetUp();
    ASSERT_EQ(RunInstaller(""), 0);
    fake.files.insert("C:\\Tessarovin\\notes.txt");
    EXPECT_EQ(RunInstaller("1"), 0);
    EXPECT_EQ(fake.boxes.back().text, UninstalledText);
    EXPECT_TRUE(fake.folders.count("C:\\Tessarovin"));

    // The converter running: its file stays, and the message says so.
    SetUp();
    ASSERT_EQ(RunInstaller(""), 0);
    fake.undeletable.insert(Installed);
    EXPECT_EQ(RunInstaller("x"), 1);
    EXPECT_TRUE(fake.boxes.back().isError);
    EXPECT_NE(fake.boxes.back().text.find(Installed + ": error 5"), std::string::npos);
    EXPECT_EQ(fake.boxes.back().text.find(UninstalledText), std::string::npos);
    EXPECT_EQ(fake.files, std::set<std::string>{Installed});  // everything else is gone
}

TEST_F(Installer, UninstallWithAStartMenuValueOfAWrongType) {
    fake.startMenuIsDword = true;
    EXPECT_EQ(RunInstaller("1"), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].errorBox);
}

TEST_F(Installer, RenamedInstallerWritesItsUninstallShortcutBesideItself) {
    fake.programPath = "C:\\ab.exe";
    EXPECT_EQ(RunInstaller(""), 0);
    ASSERT_EQ(fake.shortcuts.size(), 3u);
    EXPECT_EQ(fake.shortcuts[2].linkFile, "C:\\uninstall.lnk");
    EXPECT_EQ(fake.shortcuts[2].workingFolder, "C:\\");
    EXPECT_EQ(fake.boxes[0].caption, "ab");
}

TEST_F(Installer, UnknownStartMenuAimsAtTheDriveRoot) {
    fake.startMenu = "";
    fake.folders.insert("");
    EXPECT_EQ(RunInstaller(""), 0);
    EXPECT_EQ(fake.shortcuts[0].linkFile, CaseLink);
    EXPECT_EQ(fake.shortcuts[1].linkFile, LayoutLink);
}

}  // namespace
