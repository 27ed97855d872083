#include "launcher/InstallJournal.h"

#include <map>
#include <unordered_set>
#include <utility>

#include "launcher/PackageRules.h"
#include "launcher/PlainName.h"

namespace {

const wchar_t kJournalName[] = L"journal";

// A journal line's fields, split at tabs (no name in the program folder holds one).
std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> fields(1);
    for (wchar_t c : line) {
        if (c == L'\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The number of a file moved aside; false for anything else.
bool AsideNumber(const std::wstring& text, size_t& number)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    number = std::stoul(text);
    return true;
}

std::wstring Parent(const std::wstring& relative)
{
    size_t slash = relative.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
}

}  // namespace

InstallMover::InstallMover(InstallFileOps& ops, const std::wstring& programFolder)
    : m_ops(ops), m_program(programFolder), m_work(programFolder + L"\\" + kInstallWorkFolder)
{
}

std::wstring InstallMover::Full(const std::wstring& relative) const { return m_program + L"\\" + relative; }

std::wstring InstallMover::Aside(size_t number) const { return m_work + L"\\" + std::to_wstring(number); }

std::wstring InstallMover::Journal() const { return m_work + L"\\" + kJournalName; }

bool InstallMover::Step(const std::wstring& line)
{
    if (!m_ops.AppendJournal(Journal(), line))
        return false;
    m_lines.push_back(line);
    return true;
}

// Creates the folders of relative from the top down; withLast includes its
// last element. A file where a folder must go fails.
bool InstallMover::MakeFolders(const std::wstring& relative, bool withLast)
{
    std::wstring path = withLast ? relative : Parent(relative);
    if (path.empty())
        return true;
    for (size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
        std::wstring prefix = path.substr(0, end);
        PathKind kind = m_ops.Look(Full(prefix));
        if (kind == PathKind::File || kind == PathKind::Link)
            return false;
        if (kind == PathKind::None && !(Step(L"folder\t" + prefix) && m_ops.MakeFolder(Full(prefix))))
            return false;
        if (end == std::wstring::npos)
            return true;
    }
}

std::wstring InstallMover::LinkOnPath(const std::wstring& relative, bool withLast)
{
    // A journal found at start may separate with either; the system takes both.
    size_t last = relative.find_last_of(L"\\/");
    std::wstring path = withLast ? relative : last == std::wstring::npos ? std::wstring() : relative.substr(0, last);
    if (path.empty())
        return std::wstring();
    for (size_t end = path.find_first_of(L"\\/");; end = path.find_first_of(L"\\/", end + 1)) {
        std::wstring prefix = path.substr(0, end);
        if (m_ops.Look(Full(prefix)) == PathKind::Link)
            return prefix;
        if (end == std::wstring::npos)
            return std::wstring();
    }
}

bool InstallMover::SetFileAside(const std::wstring& path)
{
    for (size_t number = 1; number < 1000; ++number) {
        std::wstring free = path + L"." + std::to_wstring(number);
        if (m_ops.Look(free) == PathKind::None)
            return m_ops.MoveAside(path, free);
    }
    return false;
}

InstallOutcome InstallMover::Install(const std::vector<std::wstring>& folders, std::vector<StagedEntry> files,
                                     const std::wstring& recordRelative)
{
    InstallOutcome outcome;
    m_lines.clear();
    m_asides = 0;
    m_moved.clear();
    // The folder is this install's own: what an earlier run left in it is
    // no file of this install, and is never taken for one. A link in its
    // place is removed as the link; where it cannot be, no install runs.
    PathKind work = m_ops.Look(m_work);
    // A plain file in its place is no install's either; it is kept, for a
    // person to look at, under a free name.
    if (work == PathKind::File) {
        if (!SetFileAside(m_work)) {
            outcome.failed.push_back({L"set aside the file " + m_work, m_ops.LastError()});
            return outcome;
        }
        work = PathKind::None;
    }
    if (work != PathKind::Link && m_ops.Look(Journal()) != PathKind::None) {
        outcome.failed.push_back({L"an earlier install is not finished (" + Journal() + L")", m_ops.LastError()});
        return outcome;
    }
    if (work != PathKind::None && !m_ops.EmptyFolder(m_work)) {
        outcome.failed.push_back({L"empty " + m_work, m_ops.LastError()});
        return outcome;
    }
    if (work == PathKind::None && !m_ops.MakeFolder(m_work)) {
        outcome.failed.push_back({L"create " + m_work, m_ops.LastError()});
        return outcome;
    }
    // The record last: until it is in place the old version stands.
    std::wstring recordKey = EntryNameKey(recordRelative);
    std::vector<StagedEntry> ordered;
    for (const StagedEntry& file : files)
        if (EntryNameKey(file.relative) != recordKey)
            ordered.push_back(file);
    for (const StagedEntry& file : files)
        if (EntryNameKey(file.relative) == recordKey)
            ordered.push_back(file);

    std::wstring failed;
    if (!Step(L"begin"))
        failed = L"write the journal";
    for (size_t i = 0; failed.empty() && i < folders.size(); ++i)
        if (!MakeFolders(folders[i], true))
            failed = L"create the folder " + folders[i];
    for (size_t i = 0; failed.empty() && i < ordered.size(); ++i) {
        const std::wstring& relative = ordered[i].relative;
        std::wstring target = Full(relative);
        if (!MakeFolders(relative, false)) {
            failed = L"create the folders of " + relative;
            break;
        }
        PathKind kind = m_ops.Look(target);
        if (kind == PathKind::Folder || kind == PathKind::Link) {
            failed = L"move into place " + relative + (kind == PathKind::Link ? L": a link stands there" : L": a folder stands there");
            break;
        }
        if (kind == PathKind::File) {
            size_t number = m_asides++;
            m_moved.push_back(false);
            if (!Step(L"aside\t" + std::to_wstring(number) + L"\t" + relative) ||
                !m_ops.MoveAside(target, Aside(number))) {
                failed = L"move aside " + relative;
                break;
            }
            m_moved[number] = true;
        }
        if (!Step(L"place\t" + relative) || !m_ops.MoveIn(ordered[i].staged, target))
            failed = L"move into place " + relative;
    }
    if (failed.empty() && !Step(L"done"))
        failed = L"write the journal";
    if (!failed.empty()) {
        outcome.failed.push_back({failed, m_ops.LastError()});
        Undo(m_lines, outcome, &m_moved);
        EndUndone(outcome);
        return outcome;
    }
    outcome.installed = true;
    Finish(m_lines, outcome);
    return outcome;
}

void InstallMover::Undo(const std::vector<std::wstring>& lines, InstallOutcome& outcome,
                        const std::vector<bool>* moved)
{
    auto movedAside = [&](size_t number) {
        return (moved == nullptr || (number < moved->size() && (*moved)[number])) &&
               m_ops.Look(Aside(number)) == PathKind::File;
    };
    auto failedStep = [&](const std::wstring& what, UndoStep step, const std::wstring& name) {
        outcome.undoFailed.push_back({what + L" " + name, m_ops.LastError(), step, name});
    };
    // A step through a link would act on what the link points to, outside
    // the program folder: it is not taken.
    auto throughLink = [&](const std::wstring& what, UndoStep step, const std::wstring& name, bool withLast) {
        std::wstring link = LinkOnPath(name, withLast);
        if (link.empty())
            return false;
        outcome.undoFailed.push_back({what + L" " + name + L": " + link + L" is a link", 0, step, name, Full(link)});
        return true;
    };
    for (size_t i = lines.size(); i-- > 0;) {
        std::vector<std::wstring> fields = Fields(lines[i]);
        const std::wstring& kind = fields[0];
        if (kind == L"begin" || kind == L"done")
            continue;
        if (kind == L"folder" && fields.size() == 2) {
            PathKind there = m_ops.Look(Full(fields[1]));
            if ((there == PathKind::Folder || there == PathKind::Link) &&
                !throughLink(L"remove the new folder", UndoStep::RemoveNewFolder, fields[1], true) &&
                !m_ops.RemoveFolder(Full(fields[1])))
                failedStep(L"remove the new folder", UndoStep::RemoveNewFolder, fields[1]);
            continue;
        }
        if (kind == L"place" && fields.size() == 2) {
            // The file that was there before, if any, was moved aside by the
            // line before; once it is back (an undo that ran before) the
            // file in place is the old one and stays.
            bool replaced = false;
            bool oldIsAside = false;
            if (i > 0) {
                std::vector<std::wstring> before = Fields(lines[i - 1]);
                size_t number = 0;
                if (before.size() == 3 && before[0] == L"aside" && before[2] == fields[1] &&
                    AsideNumber(before[1], number)) {
                    replaced = true;
                    oldIsAside = movedAside(number);
                }
            }
            // The new file is moved out of the way, which works where deleting
            // would not free its name (a running program, a file held open),
            // then deleted if it can be; what stays is a leftover.
            if ((!replaced || oldIsAside) && m_ops.Look(Full(fields[1])) == PathKind::File &&
                !throughLink(L"remove the new", UndoStep::RemoveNewFile, fields[1], false)) {
                std::wstring away = m_work + L"\\undone-" + std::to_wstring(i);
                if (m_ops.Look(away) != PathKind::None || !m_ops.MoveAside(Full(fields[1]), away))
                    failedStep(L"remove the new", UndoStep::RemoveNewFile, fields[1]);
                else
                    m_ops.RemoveFile(away);
            }
            continue;
        }
        size_t number = 0;
        if (kind == L"aside" && fields.size() == 3 && AsideNumber(fields[1], number)) {
            std::wstring aside = Aside(number);
            if (!movedAside(number))
                continue;  // never moved, or already back
            if (throughLink(L"move back", UndoStep::MoveBack, fields[2], false))
                continue;
            if (m_ops.Look(Full(fields[2])) != PathKind::None || !m_ops.MoveAside(aside, Full(fields[2])))
                failedStep(L"move back", UndoStep::MoveBack, fields[2]);
            continue;
        }
        outcome.undoFailed.push_back({L"read the journal line \"" + lines[i] + L"\"", m_ops.LastError(),
                                      UndoStep::ReadLine, lines[i]});
    }
}

void InstallMover::Finish(const std::vector<std::wstring>& lines, InstallOutcome& outcome)
{
    for (const std::wstring& line : lines) {
        std::vector<std::wstring> fields = Fields(line);
        size_t number = 0;
        if (fields.size() != 3 || fields[0] != L"aside" || !AsideNumber(fields[1], number))
            continue;
        std::wstring aside = Aside(number);
        // A file that cannot go yet (the running launcher's old program)
        // is a leftover: the install stands, and a later start removes it.
        if (m_ops.Look(aside) == PathKind::File && !m_ops.RemoveFile(aside))
            outcome.leftover.push_back({L"remove the old " + fields[2] + L" (" + aside + L")", m_ops.LastError()});
    }
    Forget(outcome);
}

void InstallMover::EndUndone(InstallOutcome& outcome)
{
    // A step that cannot be taken now is told once and left for a person:
    // kept, the journal would refuse every later install.
    if (outcome.undoFailed.empty())
        Forget(outcome);
    else
        SetAside(outcome);
    outcome.journalKept = m_ops.Look(Journal()) != PathKind::None;
}

void InstallMover::Forget(InstallOutcome& outcome)
{
    if (m_ops.Look(Journal()) == PathKind::File && !m_ops.RemoveFile(Journal())) {
        outcome.undoFailed.push_back(
            {L"remove the journal " + Journal(), m_ops.LastError(), UndoStep::RemoveJournal, Journal()});
        return;
    }
    // Leftovers keep the folder; they are no part of any install now.
    if (m_ops.Look(m_work) == PathKind::Folder && !m_ops.RemoveFolder(m_work))
        outcome.leftover.push_back({L"remove " + m_work, m_ops.LastError()});
}

InstallOutcome InstallMover::Recover(bool& hadJournal)
{
    InstallOutcome outcome;
    // A link in the folder's place is no install's folder: nothing it
    // points to is read, moved or deleted.
    if (m_ops.Look(m_work) == PathKind::Link) {
        hadJournal = true;
        outcome.refused = L"the install folder is a link";
        if (!m_ops.RemoveFolder(m_work))
            outcome.leftover.push_back({L"remove the link " + m_work, m_ops.LastError()});
        return outcome;
    }
    // A plain file in the folder's place holds no journal; an install sets it aside.
    if (m_ops.Look(m_work) == PathKind::File)
        return outcome;
    std::vector<std::wstring> lines;
    JournalState journal = m_ops.ReadJournal(Journal(), lines);
    hadJournal = journal != JournalState::None;
    if (!hadJournal)
        return outcome;  // nothing to do
    // Held by another program: not damaged, only not to be read now.
    if (journal == JournalState::InUse) {
        outcome.inUse = true;
        outcome.journalKept = true;
        return outcome;
    }
    outcome.refused = m_ops.Look(Journal()) == PathKind::Link ? L"the journal is a link" : CheckJournal(lines);
    if (!outcome.refused.empty()) {
        SetAside(outcome);
        outcome.journalKept = m_ops.Look(Journal()) != PathKind::None;
        return outcome;
    }
    if (lines.back() == L"done") {
        outcome.installed = true;
        Finish(lines, outcome);
        outcome.journalKept = m_ops.Look(Journal()) != PathKind::None;
        return outcome;
    }
    Undo(lines, outcome, nullptr);
    EndUndone(outcome);
    return outcome;
}

std::wstring InstallMover::CheckJournal(const std::vector<std::wstring>& lines)
{
    // A journal cut before its first line was whole did nothing; one that
    // reads as no line at all is no text an install writes. Neither is acted on.
    if (lines.empty())
        return L"it holds no whole line";
    if (lines.front() != L"begin")
        return L"it does not begin as an install's journal";
    bool done = lines.back() == L"done";
    size_t asides = 0;
    std::unordered_set<std::wstring> placed;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::wstring> fields = Fields(lines[i]);
        const std::wstring& kind = fields[0];
        std::wstring at = L"line " + std::to_wstring(i + 1);
        if (kind == L"done" && fields.size() == 1 && i + 1 == lines.size())
            continue;
        bool folder = kind == L"folder" && fields.size() == 2;
        bool place = kind == L"place" && fields.size() == 2;
        bool aside = kind == L"aside" && fields.size() == 3;
        if (!folder && !place && !aside)
            return at + L": not a line an install writes";
        const std::wstring& name = fields.back();
        if (CheckEntryName(name) != NameFault::None || CheckEntryKind(name, folder) != KindFault::None)
            return at + L": a name a package may not bring";
        if (place) {
            if (!placed.insert(EntryNameKey(name)).second)
                return at + L": a file placed twice";
        }
        if (!aside)
            continue;
        // The install numbers the files it moves aside from 0 and places the
        // new file at once; a journal cut there ends with the aside line.
        size_t number = 0;
        if (!AsideNumber(fields[1], number) || number != asides++)
            return at + L": a file moved aside under a number the install did not give";
        bool last = i + 1 == lines.size();
        if (!last && Fields(lines[i + 1]) != std::vector<std::wstring>{L"place", name})
            return at + L": a file moved aside without its new file placed";
        // What goes back must be what a package may bring in.
        if (!done && m_ops.Look(Aside(number)) == PathKind::File && !m_ops.MayMoveBack(Aside(number), name))
            return at + L": " + name + L" moved aside is not a trusted file of the product";
    }
    return done ? std::wstring() : UndoFault(lines);
}

std::wstring InstallMover::UndoFault(const std::vector<std::wstring>& lines)
{
    // By name key: the number each file was moved aside under, and the files
    // placed where none stood, which the undo removes.
    std::map<std::wstring, size_t> asideOf;
    std::unordered_set<std::wstring> placedNew;
    std::vector<std::wstring> before = Fields(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::wstring> fields = Fields(lines[i]);
        size_t number = 0;
        if (fields[0] == L"aside" && AsideNumber(fields[1], number))
            asideOf[EntryNameKey(fields[2])] = number;
        if (fields[0] == L"place" && !(before.size() == 3 && before[0] == L"aside"))
            placedNew.insert(EntryNameKey(fields[1]));
        before = std::move(fields);
    }
    // The launcher and the record stand before every install, which moves
    // them aside before it places its own.
    for (const wchar_t* needed : {kLauncherProgram, kProductRecordEntry})
        if (placedNew.count(EntryNameKey(needed)) != 0)
            return std::wstring(L"its undo would remove ") + needed + L", which an install never places new";
    auto standsAside = [&](const std::wstring& key, std::wstring& aside) {
        auto found = asideOf.find(key);
        if (found == asideOf.end() || m_ops.Look(Aside(found->second)) != PathKind::File)
            return false;
        aside = Aside(found->second);
        return true;
    };
    // The record that stands after the undo, and the client it names.
    std::wstring record = Full(kProductRecordEntry);
    bool recordBack = standsAside(EntryNameKey(kProductRecordEntry), record);
    if (!recordBack && m_ops.Look(record) != PathKind::File)
        return std::wstring();
    std::wstring client = m_ops.RecordClientOf(record);
    if (client.empty())
        return std::wstring();
    if (placedNew.count(EntryNameKey(client)) != 0)
        return L"its undo would remove the client " + client + L" that the record names";
    // A record moved back names a client that passes the signer check, as
    // the client a package's record names must.
    std::wstring clientAside;
    if (recordBack && !standsAside(EntryNameKey(client), clientAside) &&
        m_ops.Look(Full(client)) == PathKind::File && !m_ops.MayMoveBack(Full(client), client))
        return L"the record moved aside names " + client + L", which is not a trusted program of the product";
    return std::wstring();
}

void InstallMover::SetAside(InstallOutcome& outcome)
{
    // The whole folder goes: the journal with the files it names, none of
    // them moved or deleted, for a person to look at.
    std::wstring refused = m_program + L"\\" + kRefusedWorkFolder;
    if (m_ops.Look(refused) == PathKind::File)
        SetFileAside(refused);
    if (m_ops.Look(refused) != PathKind::None)
        m_ops.EmptyFolder(refused) && m_ops.RemoveFolder(refused);
    if (m_ops.Look(refused) != PathKind::None || !m_ops.MoveAside(m_work, refused)) {
        // Kept in its place, the journal would stop every later install.
        std::wstring journal = m_work + L"\\" + kRefusedWorkFolder;
        if (!m_ops.MoveAside(Journal(), journal))
            outcome.leftover.push_back({L"set the journal aside", m_ops.LastError()});
    }
}
