// The all-or-nothing move of a package on a table of files: a failure at
// any step, a kill at any step followed by the next start's recovery, and a
// roll-back that itself fails, each leave the folder as it was or as the
// package makes it, and nothing between.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "launcher/InstallJournal.h"

namespace {

const std::wstring kProgram = L"P";

struct Node
{
    PathKind kind;
    std::wstring content;
};
bool operator==(const Node& a, const Node& b) { return a.kind == b.kind && a.content == b.content; }
typedef std::map<std::wstring, Node> Tree;

// A file system in a map. Each call counts as a step; failAt makes that
// step fail, killAt makes it and every later one fail without effect (the
// process is gone), failWhen fails the calls it picks.
class TableOps : public InstallFileOps
{
public:
    explicit TableOps(const Tree& tree) : tree(tree) {}

    Tree tree;
    int steps = 0;
    int failAt = -1;
    int killAt = -1;
    std::function<bool(const std::wstring& call, const std::wstring& path)> failWhen;
    std::vector<std::wstring> movedIn;
    int doneStep = -1;  // the step that wrote "done"

    PathKind Look(const std::wstring& path) override
    {
        auto found = tree.find(path);
        return found == tree.end() ? PathKind::None : found->second.kind;
    }
    bool MoveAside(const std::wstring& from, const std::wstring& to) override
    {
        return Take(L"aside", from + L" -> " + to) && Rename(from, to);
    }
    bool MoveIn(const std::wstring& from, const std::wstring& to) override
    {
        if (!Take(L"in", to) || !Rename(from, to))
            return false;
        movedIn.push_back(to);
        return true;
    }
    bool RemoveFile(const std::wstring& path) override
    {
        if (!Take(L"remove", path) || Look(path) != PathKind::File)
            return false;
        tree.erase(path);
        return true;
    }
    bool MakeFolder(const std::wstring& path) override
    {
        if (!Take(L"mkdir", path) || Look(path) != PathKind::None || !ParentIsFolder(path))
            return false;
        tree[path] = Node{PathKind::Folder, L""};
        return true;
    }
    bool RemoveFolder(const std::wstring& path) override
    {
        if (!Take(L"rmdir", path) || Look(path) != PathKind::Folder)
            return false;
        auto below = tree.lower_bound(path + L"\\");
        if (below != tree.end() && below->first.compare(0, path.size() + 1, path + L"\\") == 0)
            return false;
        tree.erase(path);
        return true;
    }
    bool AppendJournal(const std::wstring& path, const std::wstring& line) override
    {
        if (!Take(L"journal", path) || Look(path) == PathKind::Folder || !ParentIsFolder(path))
            return false;
        Node& node = tree[path];
        node.kind = PathKind::File;
        node.content += line + L"\n";
        if (line == L"done")
            doneStep = steps - 1;
        return true;
    }
    bool EmptyFolder(const std::wstring& path) override
    {
        if (!Take(L"empty", path) || Look(path) != PathKind::Folder)
            return false;
        for (const std::wstring& below : Below(path))
            if (!(failWhen && failWhen(L"remove", below)))
                tree.erase(below);
        return Below(path).empty();
    }
    // A program here is content that begins with "MZ"; a signed one with "MZ signed".
    bool MayMoveBack(const std::wstring& aside, const std::wstring&) override
    {
        auto found = tree.find(aside);
        const std::wstring content = found == tree.end() ? std::wstring() : found->second.content;
        return content.compare(0, 2, L"MZ") != 0 || content.compare(0, 9, L"MZ signed") == 0;
    }
    // A record here is content that begins with "version"; it names the default client.
    std::wstring RecordClientOf(const std::wstring& path) override
    {
        auto found = tree.find(path);
        bool record = found != tree.end() && found->second.content.compare(0, 7, L"version") == 0;
        return record ? L"RuvoLIME.exe" : L"";
    }
    bool ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines) override
    {
        lines.clear();
        if (Look(path) != PathKind::File)
            return false;
        const std::wstring& text = tree[path].content;
        size_t start = 0;
        for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

private:
    bool Take(const wchar_t* call, const std::wstring& path)
    {
        int step = steps++;
        if (killAt >= 0 && step >= killAt)
            return false;
        if (step == failAt)
            return false;
        return !(failWhen && failWhen(call, path));
    }
    bool ParentIsFolder(const std::wstring& path)
    {
        size_t slash = path.find_last_of(L'\\');
        return slash == std::wstring::npos || Look(path.substr(0, slash)) == PathKind::Folder;
    }
    std::vector<std::wstring> Below(const std::wstring& folder)
    {
        std::vector<std::wstring> paths;
        for (auto at = tree.lower_bound(folder + L"\\");
             at != tree.end() && at->first.compare(0, folder.size() + 1, folder + L"\\") == 0; ++at)
            paths.push_back(at->first);
        return paths;
    }
    // A file, or a folder with all below it.
    bool Rename(const std::wstring& from, const std::wstring& to)
    {
        if (Look(from) == PathKind::None || Look(to) != PathKind::None || !ParentIsFolder(to))
            return false;
        for (const std::wstring& below : Below(from)) {
            tree[to + below.substr(from.size())] = tree[below];
            tree.erase(below);
        }
        tree[to] = tree[from];
        tree.erase(from);
        return true;
    }
};

Node File(const wchar_t* content) { return Node{PathKind::File, content}; }
Node Folder() { return Node{PathKind::Folder, L""}; }

// The program folder before: a record of version 1, a file the package
// replaces, a folder "data" with a file in it, and a file it leaves alone.
Tree Before()
{
    return Tree{{L"P", Folder()},
                {L"P\\config", Folder()},
                {L"P\\config\\Ruvo.dat", File(L"version 1")},
                {L"P\\old.txt", File(L"old")},
                {L"P\\data", Folder()},
                {L"P\\data\\a.bmp", File(L"picture")},
                {L"P\\keep.ini", File(L"keep")}};
}

// The staged package: the record first, as the package had it.
Tree WithStaged(Tree tree)
{
    tree[L"S"] = Folder();
    tree[L"S\\1"] = File(L"version 2");
    tree[L"S\\2"] = File(L"new");
    tree[L"S\\3"] = File(L"added");
    return tree;
}

std::vector<StagedEntry> Package()
{
    return {{L"S\\1", L"config\\Ruvo.dat"}, {L"S\\2", L"old.txt"}, {L"S\\3", L"skins\\new\\b.bmp"}};
}

// What the program folder holds, without the staging folder, and without
// the files of the launcher's folder when no journal is left (leftovers that
// a start removes).
Tree ProgramPart(const Tree& tree)
{
    const std::wstring work = L"P\\RuvoRun.install";
    bool journal = tree.count(work + L"\\journal") != 0;
    Tree part;
    for (const auto& node : tree)
        if (node.first.compare(0, 1, L"P") == 0 && (journal || node.first.compare(0, work.size(), work) != 0))
            part.insert(node);
    return part;
}

Tree After()
{
    Tree tree = Before();
    tree[L"P\\config\\Ruvo.dat"] = File(L"version 2");
    tree[L"P\\old.txt"] = File(L"new");
    tree[L"P\\skins"] = Folder();
    tree[L"P\\skins\\new"] = Folder();
    tree[L"P\\skins\\new\\b.bmp"] = File(L"added");
    tree[L"P\\docs"] = Folder();
    return tree;
}

// The next start: the journal finished or undone with nothing failing.
Tree Recovered(TableOps& ops, bool* hadJournal = nullptr)
{
    ops.failAt = ops.killAt = -1;
    ops.failWhen = nullptr;
    bool had = false;
    InstallOutcome outcome = InstallMover(ops, kProgram).Recover(had);
    EXPECT_TRUE(outcome.undoFailed.empty());
    EXPECT_FALSE(outcome.JournalKept());
    if (hadJournal != nullptr)
        *hadJournal = had;
    return ops.tree;
}

std::string Describe(const Tree& tree)
{
    std::string text;
    for (const auto& node : tree)
        text += std::string(node.first.begin(), node.first.end()) + "=" +
                std::string(node.second.content.begin(), node.second.content.end()) + " ";
    return text;
}

}  // namespace

TEST(InstallJournal, AWholeInstallPutsTheRecordLastAndLeavesNoJournal)
{
    TableOps ops(WithStaged(Before()));
    InstallMover mover(ops, kProgram);
    InstallOutcome outcome = mover.Install({L"docs"}, Package(), L"config/RUVO.DAT");
    EXPECT_TRUE(outcome.installed);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_FALSE(outcome.JournalKept());
    EXPECT_EQ(After(), ProgramPart(ops.tree)) << Describe(ops.tree);
    ASSERT_EQ(3u, ops.movedIn.size());
    EXPECT_EQ(L"P\\config\\Ruvo.dat", ops.movedIn.back()) << "the record goes in last";
}

TEST(InstallJournal, AFailureAtAnyStepLeavesTheFolderAsItWas)
{
    TableOps whole(WithStaged(Before()));
    InstallMover(whole, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
    ASSERT_GT(whole.steps, 10);
    for (int step = 0; step < whole.steps; ++step) {
        TableOps ops(WithStaged(Before()));
        ops.failAt = step;
        InstallOutcome outcome = InstallMover(ops, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
        if (outcome.installed) {
            // Only a step of the clean-up after "done" failed: the install
            // stands, and the next start removes what is left.
            EXPECT_EQ(After(), ProgramPart(Recovered(ops))) << step;
            continue;
        }
        EXPECT_EQ(1u, outcome.failed.size()) << step;
        EXPECT_TRUE(outcome.undoFailed.empty()) << step;
        EXPECT_EQ(Before(), ProgramPart(ops.tree)) << "step " << step << ": " << Describe(ops.tree);
    }
}

TEST(InstallJournal, AKillAtAnyStepIsUndoneOrFinishedAtTheNextStart)
{
    TableOps whole(WithStaged(Before()));
    InstallMover(whole, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
    for (int step = 0; step <= whole.steps; ++step) {
        TableOps ops(WithStaged(Before()));
        ops.killAt = step;
        InstallMover(ops, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
        bool finished = ops.doneStep >= 0;
        bool hadJournal = false;
        Tree after = ProgramPart(Recovered(ops, &hadJournal));
        EXPECT_EQ(finished ? After() : Before(), after) << "killed at step " << step << ": " << Describe(after);
        // A second start finds nothing more to do.
        EXPECT_EQ(after, ProgramPart(Recovered(ops, &hadJournal))) << step;
        EXPECT_FALSE(hadJournal) << step;
    }
}

// A step of the roll-back that cannot be taken is passed over once the rest
// is done; the journal is set aside with what it left, so that it blocks no
// later install and no later start takes it up again.
TEST(InstallJournal, ARollBackThatFailsPassesTheStepOverAndSetsTheJournalAside)
{
    TableOps ops(WithStaged(Before()));
    // The record's move fails; then the new old.txt cannot be removed.
    ops.failWhen = [](const std::wstring& call, const std::wstring& path) {
        const std::wstring movedAway = L"P\\old.txt -> P\\RuvoRun.install\\undone";
        return (call == L"in" && path == L"P\\config\\Ruvo.dat") ||
               (call == L"aside" && path.compare(0, movedAway.size(), movedAway) == 0);
    };
    InstallOutcome outcome = InstallMover(ops, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
    EXPECT_FALSE(outcome.installed);
    ASSERT_EQ(1u, outcome.failed.size());
    EXPECT_EQ(L"move into place config\\Ruvo.dat", outcome.failed[0].what);
    ASSERT_EQ(2u, outcome.undoFailed.size());
    EXPECT_EQ(L"remove the new old.txt", outcome.undoFailed[0].what);
    EXPECT_EQ(L"move back old.txt", outcome.undoFailed[1].what);
    EXPECT_FALSE(outcome.JournalKept());
    EXPECT_EQ(L"old", ops.tree[L"P\\RuvoRun.refused\\0"].content) << "set aside with the journal";
    EXPECT_EQ(PathKind::None, ops.Look(L"P\\RuvoRun.install\\journal"));
    EXPECT_EQ(PathKind::File, ops.Look(L"P\\RuvoRun.refused\\journal"));
    EXPECT_EQ(L"version 1", ops.tree[L"P\\config\\Ruvo.dat"].content) << "the record was put back at once";
    EXPECT_EQ(PathKind::None, ops.Look(L"P\\skins")) << "the rest was undone";
    EXPECT_EQ(L"new", ops.tree[L"P\\old.txt"].content) << "what could not be undone stays";

    // The next start finds nothing to do; an install goes in.
    bool hadJournal = true;
    Recovered(ops, &hadJournal);
    EXPECT_FALSE(hadJournal);
    ops.tree = WithStaged(ops.tree);
    EXPECT_TRUE(InstallMover(ops, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat").installed);
}

TEST(InstallJournal, AFileWhereAFolderStandsOrAFolderWhereAFileStandsFails)
{
    struct Case
    {
        const char* name;
        std::vector<StagedEntry> files;
        std::vector<std::wstring> folders;
        const wchar_t* failed;
    } cases[] = {
        {"a file over a folder", {{L"S\\2", L"old.txt"}, {L"S\\1", L"data"}}, {},
         L"move into place data: a folder stands there"},
        {"a file below a file", {{L"S\\2", L"old.txt"}, {L"S\\1", L"keep.ini\\x.txt"}}, {},
         L"create the folders of keep.ini\\x.txt"},
        {"a folder over a file", {{L"S\\2", L"old.txt"}}, {L"keep.ini"}, L"create the folder keep.ini"},
    };
    for (const Case& c : cases) {
        TableOps ops(WithStaged(Before()));
        InstallOutcome outcome = InstallMover(ops, kProgram).Install(c.folders, c.files, L"config\\Ruvo.dat");
        EXPECT_FALSE(outcome.installed) << c.name;
        ASSERT_EQ(1u, outcome.failed.size()) << c.name;
        EXPECT_EQ(c.failed, outcome.failed[0].what) << c.name;
        EXPECT_EQ(Before(), ProgramPart(ops.tree)) << c.name << ": " << Describe(ops.tree);
    }
}

// A journal found at a start that is not one an install writes does nothing:
// its folder is set aside whole, and a second start finds nothing to do.
TEST(InstallJournal, AJournalThatIsNotAnInstallsIsSetAsideAndActsOnNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> lines;
        std::wstring slot0 = {};  // the content of the folder's "0", if any
    } cases[] = {
        {"a file outside to remove", {L"begin", L"place\t..\\victim\\secret.txt"}},
        {"a program to put outside", {L"begin", L"place\t..\\victim\\secret.txt", L"aside\t0\t..\\victim\\dropped.exe"},
         L"MZ unsigned"},
        {"a folder outside to remove", {L"begin", L"folder\t..\\victim\\emptydir"}},
        {"an unsigned program to put in", {L"begin", L"aside\t0\tBrivant.exe"}, L"MZ unsigned"},
        {"an unsigned program under a data name", {L"begin", L"aside\t0\tkeep.txt"}, L"MZ unsigned"},
        {"a rooted name", {L"begin", L"place\t\\Windows\\x.txt"}},
        {"a stream", {L"begin", L"place\told.txt:x.exe"}},
        {"the launcher's folder", {L"begin", L"place\tRuvoRun.install\\journal"}},
        {"a manifest", {L"begin", L"aside\t0\tRuvoLIME.exe.manifest"}, L"<assembly/>"},
        {"a line of an unknown kind", {L"begin", L"rename\told.txt\tnew.txt"}},
        {"a line with a field too many", {L"begin", L"place\told.txt\tx"}},
        {"no begin", {L"place\told.txt"}},
        {"a number the install did not give", {L"begin", L"aside\t5\told.txt", L"place\told.txt"}, L"other"},
        {"a number given twice",
         {L"begin", L"aside\t0\told.txt", L"place\told.txt", L"aside\t0\tkeep.ini", L"place\tkeep.ini"}, L"other"},
        {"a file moved aside for another", {L"begin", L"aside\t0\told.txt", L"place\tkeep.ini"}, L"other"},
        {"a file placed twice", {L"begin", L"place\tnew.txt", L"place\tNEW.TXT"}},
        {"done before the end", {L"begin", L"done", L"place\told.txt"}},
        {"a second begin", {L"begin", L"begin", L"place\told.txt"}},
        {"no whole line", {}, L""},
        {"the launcher placed new", {L"begin", L"place\tRuvoRun.exe"}, L""},
        {"the record placed new", {L"begin", L"place\tconfig\\Ruvo.dat"}, L""},
        {"the record's client placed new", {L"begin", L"place\tnew.txt", L"place\tRUVOLIME.EXE"}, L""},
    };
    for (const Case& c : cases) {
        Tree before = Before();
        before[L"victim"] = Folder();
        before[L"victim\\secret.txt"] = File(L"secret");
        before[L"victim\\emptydir"] = Folder();
        before[L"P\\new.txt"] = File(L"new");
        before[L"P\\RuvoRun.install"] = Folder();
        if (!c.slot0.empty())
            before[L"P\\RuvoRun.install\\0"] = File(c.slot0.c_str());
        std::wstring journal;
        for (const std::wstring& line : c.lines)
            journal += line + L"\n";
        before[L"P\\RuvoRun.install\\journal"] = File(journal.c_str());
        TableOps ops(before);
        bool hadJournal = false;
        InstallOutcome outcome = InstallMover(ops, kProgram).Recover(hadJournal);
        EXPECT_TRUE(hadJournal) << c.name;
        EXPECT_FALSE(outcome.refused.empty()) << c.name;
        EXPECT_FALSE(outcome.installed) << c.name;
        EXPECT_FALSE(outcome.JournalKept()) << c.name;
        // Nothing moved but the folder, set aside whole.
        Tree expected = before;
        for (auto at = before.lower_bound(L"P\\RuvoRun.install"); at != before.end(); ++at) {
            if (at->first.compare(0, 17, L"P\\RuvoRun.install") != 0)
                break;
            expected.erase(at->first);
            expected[L"P\\RuvoRun.refused" + at->first.substr(17)] = at->second;
        }
        EXPECT_EQ(expected, ops.tree) << c.name << ": " << Describe(ops.tree);
        EXPECT_EQ(expected, Recovered(ops, &hadJournal)) << c.name;
        EXPECT_FALSE(hadJournal) << c.name;
    }
}

// What an earlier run left in the launcher's folder is no file of a later
// install: the install empties the folder or does not begin, and its undo
// moves back only what it moved aside itself.
TEST(InstallJournal, ALeftoverInTheLaunchersFolderIsNeverTakenForAFileMovedAside)
{
    Tree withLeftover = WithStaged(Before());
    withLeftover[L"P\\RuvoRun.install"] = Folder();
    withLeftover[L"P\\RuvoRun.install\\0"] = File(L"leftover");

    TableOps emptied(withLeftover);
    EXPECT_TRUE(InstallMover(emptied, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat").installed);
    EXPECT_EQ(After(), ProgramPart(emptied.tree)) << Describe(emptied.tree);
    EXPECT_EQ(PathKind::None, emptied.Look(L"P\\RuvoRun.install\\0"));

    // A leftover that cannot be removed (held open): the install does not begin.
    TableOps held(withLeftover);
    held.failWhen = [](const std::wstring& call, const std::wstring& path) {
        return call == L"remove" && path == L"P\\RuvoRun.install\\0";
    };
    InstallOutcome refused = InstallMover(held, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
    EXPECT_FALSE(refused.installed);
    EXPECT_FALSE(refused.JournalKept());
    EXPECT_EQ(withLeftover, held.tree);

    // A file that appears at the number's place while the install runs, so
    // that the move aside fails: the undo leaves it where it is.
    TableOps raced(WithStaged(Before()));
    raced.failWhen = [&raced](const std::wstring& call, const std::wstring& path) {
        if (call != L"aside" || path != L"P\\old.txt -> P\\RuvoRun.install\\0")
            return false;
        raced.tree[L"P\\RuvoRun.install\\0"] = File(L"someone else's");
        return true;
    };
    InstallOutcome undone = InstallMover(raced, kProgram).Install({L"docs"}, Package(), L"config\\Ruvo.dat");
    EXPECT_FALSE(undone.installed);
    EXPECT_TRUE(undone.undoFailed.empty()) << "undo failed";
    EXPECT_EQ(Before(), ProgramPart(raced.tree)) << Describe(raced.tree);
    EXPECT_EQ(L"old", raced.tree[L"P\\old.txt"].content);
}
