// Moving a checked package into the program folder all or nothing. Every
// step is written to a journal before it is taken: a folder created, a file
// of the program folder moved aside into the launcher's own folder, a staged
// file moved into place. The first step that fails undoes every step before
// it, newest first; the product record comes last, so the installed version
// changes only once every other file is in place. A journal that a killed
// or failed install leaves behind is finished (it ends with "done") or
// undone at the launcher's next start, before anything else. The journal and
// the files moved aside are kept in the program folder's kInstallWorkFolder,
// which an install empties before its first step.
//
// What is found on the disk at a start is outside input like a package: a
// journal is acted on only when every line is of a kind an install writes,
// in the order it writes them, every name passes a package's name rules,
// every file moved aside has the number the install gave it and goes back
// only when it passes the checks a package's file passes. Any other journal
// is not acted on at all: its folder is set aside whole as
// kRefusedWorkFolder, for a person to look at, and the start goes on. A
// journal that has no whole line, or is not text as an install writes it,
// is refused the same way. An undo moves nothing back that a package could
// not bring, and leaves the launcher, the product record and the client it
// names in place. An undo step that cannot be taken is passed over once the
// rest is done, and the journal is then set aside: what it left is told
// once, and a later install may run.
//
// Nothing is entered, deleted or moved through a link (PathKind::Link): a
// link in place of the launcher's folder is no install's folder.
//
// Pure C++: the file system is reached through InstallFileOps, which the
// launcher implements on the system's calls (InstallMove.h) and the tests
// on a table of files with failures chosen per step.
#pragma once

#include <string>
#include <vector>

// What stands at a path.
enum class PathKind
{
    None,
    File,
    Folder,
    Link,  // a junction, symbolic link or mount point: never entered, moved or used as a folder
};

enum class JournalState
{
    None,
    Read,   // read as far as it could be: its whole lines, perhaps none
    InUse,  // held by another program (a sharing violation or a lock)
};

class InstallFileOps
{
public:
    virtual ~InstallFileOps() = default;
    virtual PathKind Look(const std::wstring& path) = 0;
    // Renames a file within the program folder's volume; false on any failure.
    virtual bool MoveAside(const std::wstring& from, const std::wstring& to) = 0;
    // Moves a staged file into place (it may come from another volume).
    virtual bool MoveIn(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool RemoveFile(const std::wstring& path) = 0;
    virtual bool MakeFolder(const std::wstring& path) = 0;
    virtual bool RemoveFolder(const std::wstring& path) = 0;
    // The journal: one line appended and flushed to the disk before the step
    // it names is taken; false when the line may not be there.
    virtual bool AppendJournal(const std::wstring& path, const std::wstring& line) = 0;
    // None when there is no journal, InUse when another program holds it so
    // that it cannot be read now; else its whole lines as written (a line
    // that a kill cut short was never acted on, and is left out).
    virtual JournalState ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines) = 0;
    // Removes everything below a folder; false when anything stays.
    virtual bool EmptyFolder(const std::wstring& path) = 0;
    // Whether a file moved aside may go back to its place below the program
    // folder: a program (by its content or its name) only when it passes the
    // signer check a package's programs pass, under that name; the product
    // record only when it passes the check a package's record passes.
    virtual bool MayMoveBack(const std::wstring& aside, const std::wstring& relative) = 0;
    // The client a product record file names (the default one when it names
    // none); empty when it cannot be read.
    virtual std::wstring RecordClientOf(const std::wstring& path) = 0;
    // The system's code for the last call that failed, for the log.
    virtual unsigned long LastError() { return 0; }
};

struct StagedEntry
{
    std::wstring staged;    // where the checked file waits
    std::wstring relative;  // its place below the program folder, '\'-separated
};

// The kinds of undo step, for the user's box in the program's language.
enum class UndoStep
{
    None,
    RemoveNewFolder,
    RemoveNewFile,
    MoveBack,
    ReadLine,
    RemoveJournal,
};

// What went wrong, for the log and the user.
struct InstallProblem
{
    InstallProblem(const std::wstring& what, unsigned long code, UndoStep step = UndoStep::None,
                   const std::wstring& name = std::wstring(), const std::wstring& link = std::wstring())
        : what(what), code(code), step(step), name(name), link(link)
    {
    }

    std::wstring what;   // the step: "move into place data", "move back readme.txt"
    unsigned long code;  // InstallFileOps::LastError after it
    UndoStep step;       // an undo step: its kind,
    std::wstring name;   // the file, folder or line it is about,
    std::wstring link;   // and the folder on its path that is a link (the step was not taken)
};

struct InstallOutcome
{
    bool installed = false;
    std::vector<InstallProblem> failed;      // the step that stopped the install
    std::vector<InstallProblem> undoFailed;  // steps the roll-back passed over: the journal is set aside
    std::vector<InstallProblem> leftover;    // old files that could not be removed yet (logged only)
    std::wstring refused;                    // why a journal found at start was not acted on
    bool inUse = false;                      // the journal found at start is held by another program
    bool journalKept = false;                // the journal could not be cleared or set aside
    bool JournalKept() const { return journalKept; }
};

class InstallMover
{
public:
    InstallMover(InstallFileOps& ops, const std::wstring& programFolder);

    // Creates the folders (relative, '\'-separated), then moves the files in
    // their order, the product record last whatever its place in files
    // (recordRelative, compared by key). On the first failure undoes it all.
    InstallOutcome Install(const std::vector<std::wstring>& folders, std::vector<StagedEntry> files,
                           const std::wstring& recordRelative);

    // A journal found at start: finished when it ends with "done", else
    // undone. installed tells which; nothing to do leaves both empty. An
    // undo that passed over a step sets the journal aside. Files
    // in kInstallWorkFolder without a journal are leftovers of no install. A
    // journal that fails its checks (refused says why) is set aside, not
    // acted on; one in use (inUse) is left as it is.
    InstallOutcome Recover(bool& hadJournal);

    // Why the journal's lines are not those of an install, empty when they are.
    std::wstring CheckJournal(const std::vector<std::wstring>& lines);

private:
    std::wstring Full(const std::wstring& relative) const;
    std::wstring Aside(size_t number) const;
    std::wstring Journal() const;
    bool Step(const std::wstring& line);
    bool MakeFolders(const std::wstring& relative, bool withLast);
    // The first folder on relative's path that is a link (relative itself
    // too when withLast), as a path below the program folder; empty when none.
    std::wstring LinkOnPath(const std::wstring& relative, bool withLast);
    // Moves a plain file at path away under the first free name "<path>.<n>".
    bool SetFileAside(const std::wstring& path);
    // moved: the numbers of the files this install moved aside itself, when
    // it is the one undone; null for a journal of an earlier run.
    void Undo(const std::vector<std::wstring>& lines, InstallOutcome& outcome, const std::vector<bool>* moved);
    void SetAside(InstallOutcome& outcome);
    void Finish(const std::vector<std::wstring>& lines, InstallOutcome& outcome);
    void Forget(InstallOutcome& outcome);
    // Ends a journal that was undone: cleared, or set aside when a step was passed over.
    void EndUndone(InstallOutcome& outcome);
    // Why the undo of a journal would leave the folder without what stands
    // before every install, or would move back a record whose client is not
    // a trusted program; empty when it would not.
    std::wstring UndoFault(const std::vector<std::wstring>& lines);

    InstallFileOps& m_ops;
    std::wstring m_program;
    std::wstring m_work;
    std::vector<std::wstring> m_lines;  // this install's journal so far
    size_t m_asides = 0;
    std::vector<bool> m_moved;  // by number: moved aside by this install
};
