// The main window's archive lifecycle: choosing, opening and listing an
// archive, the archives inside zip, tar and gz files and inside subfiles
// (levels below the opened one), the commit prompt, closing, and the New,
// Open, Open Recent, Save, Save As, Close and quit commands.
#include "frame.h"

#include "naming.h"
#include "progress.h"
#include "prompts.h"
#include "texts.h"

#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/srchctrl.h>
#include <wx/utils.h>

#include <memory>

using plovik::FromLatin1;
using plovik::LibcPath;

namespace {

// Bytes from outside (member names of containers, system messages) as text:
// UTF-8 when they are, else ISO 8859-1.
wxString FromBytes(const std::string &s) {
    const wxString utf8 = wxString::FromUTF8(s.data(), s.size());
    return utf8.empty() && !s.empty() ? wxString(s.data(), wxConvISO8859_1, s.size()) : utf8;
}

// Why an archive inside another file could not be read.
wxString SourceText(const plovik::SourceFailure &f) {
    using plovik::SourceFailure;
    const wxString where = FromBytes(f.where);
    switch (f.step) {
    case SourceFailure::kHostFile: return wxString::Format(_("%s cannot be read: %s"), where, FromBytes(f.detail));
    case SourceFailure::kNotArchive: return wxString::Format(_("%s holds no VMARC archive."), where);
    case SourceFailure::kContainer: return wxString::Format(_("%s cannot be read: %s"), where, FromBytes(f.detail));
    case SourceFailure::kNoMember: return wxString::Format(_("%s is not in the file."), where);
    case SourceFailure::kRepeated:
        return wxString::Format(_("%s names %d members of the file; add #1 to #%d to choose one."), where, f.rc, f.rc);
    case SourceFailure::kOpen: return plovik::FailureText(_("Open failed - rc: %d, %s"), f.rc);
    case SourceFailure::kNoSubfile: return wxString::Format(_("There is no subfile %s."), where);
    case SourceFailure::kAmbiguous: return wxString::Format(_("%s names %d subfiles."), where, f.rc);
    case SourceFailure::kExtract:
        return wxString::Format(_("%s cannot be decoded - rc: %d, %s"), where, f.rc, plovik::LibraryText(f.rc));
    case SourceFailure::kTemporary:
        return wxString::Format(_("No temporary copy can be made: %s"), FromBytes(f.detail));
    case SourceFailure::kTooLarge:
        return wxString::Format(_("%s is larger than %s, too large to read from inside another file."), where,
                                plovik::SizeText(static_cast<uint64_t>(f.size)));
    case SourceFailure::kNoRoom:
        return f.size ? wxString::Format(_("There is no room for a temporary copy in %s: %s needed, %s free."), where,
                                         plovik::SizeText(static_cast<uint64_t>(f.size)),
                                         plovik::SizeText(static_cast<uint64_t>(f.room)))
                      : wxString::Format(_("There is no room for a temporary copy in %s: %s"), where, FromBytes(f.detail));
    case SourceFailure::kNone: break;
    }
    return _("Failed.");
}

// A name the user typed for a new archive gets ".vmarc" when it has no
// extension.
wxString WithExtension(const wxString &path) {
    wxFileName name(path);
    if (!name.HasExt())
        name.SetExt("vmarc");
    return name.GetFullPath();
}

// A path beside path where nothing is.
wxString FreePathBeside(const wxString &path) {
    for (int i = 1;; ++i) {
        const wxString candidate = wxString::Format("%s.new%d", path, i);
        if (!wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            return candidate;
    }
}

}  // namespace

plovik::OpenOptions MyFrame::Options() {
    plovik::OpenOptions options;
    if (!m_settings.fromUcm.empty() && !m_settings.toUcm.empty())
        options.tables = plovik::UcmPair{LibcPath(m_settings.fromUcm), LibcPath(m_settings.toUcm)};
    // The archive extracts and adds in the mode the buttons show.
    options.mode = static_cast<unsigned>(ButtonMode());
    options.encoding = m_settings.encoding;
    // A damaged archive shows what is before the damage, read-only.
    options.damaged = true;
    // Long work shows its progress in the dialog of the command under way.
    options.progress = [this](uint64_t done, uint64_t total) { return !m_work || m_work->Report(done, total); };
    return options;
}

bool MyFrame::LoadArchive(wxString path) {
    if (path.empty() && !ChooseArchive(path))
        return false;
    SwitchArchive(path, false);
    return true;
}

bool MyFrame::ChooseArchive(wxString &path) {
    wxArrayString paths;
    if (!GetPrompts().File(this, _("Choose a VMARC Hive"), m_settings.openDir, wxString(),
                           m_settings.openFilter + _("All Files") + "|*.*", wxFD_OPEN, paths) ||
        paths.empty())
        return false;
    path = paths[0];
    return true;
}

bool MyFrame::SwitchArchive(const wxString &chosen, bool leave) {
    const wxFileName name(NormalizedPath(chosen));
    const wxString path = name.GetFullPath();
    m_settings.openDir = name.GetPath(wxPATH_GET_VOLUME);
    // The archive shown stays as it is until the new one is open: a cancel
    // or a failure on the way leaves the window as it was.
    std::unique_ptr<ArchiveLevel> level = ChooseLevel(path);
    if (!level)
        return false;
    bool committed = false;
    if (leave && !SaveArchive(&committed))
        return false;
    if (!OpenSession(*level))
        return false;
    // What the status line said belongs to the archive before, unless it is
    // the outcome of its commit.
    if (!committed)
        SetStatus(wxString());
    ShowLevel(std::move(level));
    ReadArchive();
    FocusList();
    TellDamage();
    return true;
}

bool MyFrame::OpenArchive() {
    // What the status line said belongs to the archive before.
    SetStatus(wxString());
    const wxFileName name(NormalizedPath(m_archivePath));
    const wxString path = name.GetFullPath();
    CloseArchive();
    m_archivePath = path;
    m_settings.openDir = name.GetPath(wxPATH_GET_VOLUME);
    std::unique_ptr<ArchiveLevel> level = ChooseLevel(path);
    if (!level || !OpenSession(*level)) {
        UpdateState();
        return false;
    }
    ShowLevel(std::move(level));
    TellDamage();
    return true;
}

void MyFrame::ShowLevel(std::unique_ptr<ArchiveLevel> level) {
    CloseArchive();
    m_levels.front() = std::move(level);
    const ArchiveLevel &shown = *m_levels.front();
    m_archivePath = shown.address;
    AddRecent(shown.container.empty() ? shown.address : shown.container);
    UpdateState();
}

void MyFrame::TellDamage() {
    ArchiveLevel &level = *m_levels.back();
    const plovik::Damage d = level.session.Damaged();
    if (d.code == VMA_OK)
        return;
    // Where the damage starts, and how much before it was saved.
    std::vector<subfile *> records;
    level.session.Records(records);
    const size_t n = records.size();
    const wxString recovered =
        n == 0   ? wxString(_("No subfile before it could be recovered; the archive cannot be changed."))
        : n == 1 ? wxString(_("1 subfile before it was recovered: it is listed and can be extracted; the archive "
                            "cannot be changed."))
                 : wxString::Format(_("%zu subfiles before it were recovered: they are listed and can be extracted; "
                                    "the archive cannot be changed."),
                                    n);
    AskMessage(wxString::Format(_("%s is damaged from byte %lld on (%d, %s).\n"), m_archivePath,
                                static_cast<long long>(d.offset), d.code, plovik::LibraryText(d.code)) +
                   recovered,
               wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE | wxICON_WARNING);
}

void MyFrame::FocusList() {
    m_list->SetFocus();
    if (m_list->GetItemCount() > 0 && m_list->GetFocusedItem() < 0)
        m_list->Focus(0);
}

bool MyFrame::OpenSession(ArchiveLevel &level, const std::string &at) {
    const std::string path = !at.empty() ? at : level.source ? level.source->path() : LibcPath(level.address);
    const plovik::Failure f = [&] {
        WorkProgress work(this, _("Opening VMARC Hive..."));
        m_work = &work;
        work.Item(level.name);
        const plovik::Failure opened = level.session.Open(path, Options());
        m_work = nullptr;
        return opened;
    }();
    if (f.step == plovik::Step::Open) {
        if (f.code == VMA_ECANCEL)
            SetStatus(_(" Opening cancelled"));
        else
            plovik::ShowFailure(plovik::FailureText(_("Open failed - rc: %d, %s\n"), f.code) +
                                plovik::PathAndReason(f.path, f.reason).Mid(1));
        UpdateState();
        return false;
    }
    if (f) {
        if (f.step == plovik::Step::Tables)
            plovik::ShowFailure(plovik::FailureText(_("Conversion table load failed: %d - %s\n"), f.code) +
                                plovik::PathAndReason(f.path, f.reason).Mid(1));
        level.session.Close();
        UpdateState();
        return false;
    }
    // The list is filled from the records: an archive whose records cannot
    // be read is not shown in place of the one before.
    std::vector<subfile *> records;
    if (const plovik::Failure r = level.session.Records(records)) {
        plovik::ShowFailure(plovik::FailureText(_("Subfile processing failed - rc: %d, %s\n"), r.code));
        level.session.Close();
        UpdateState();
        return false;
    }
    return true;
}

std::unique_ptr<ArchiveLevel> MyFrame::ChooseLevel(const wxString &path) {
    auto level = std::make_unique<ArchiveLevel>();
    if (plovik::ClassifyFile(LibcPath(path)) != plovik::FileKind::kContainer) {
        level->address = level->name = path;
        level->fileName = wxFileName(path).GetFullName();
        return level;
    }
    const wxString file = wxFileName(path).GetFullName();
    std::vector<plovik::ContainerMember> members;
    plovik::SourceFailure why;
    if (!plovik::ContainerArchives(LibcPath(path), members, why)) {
        plovik::ShowFailure(SourceText(why));
        return nullptr;
    }
    if (members.empty()) {
        AskMessage(wxString::Format(_("%s holds no VMARC archive."), file), wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
        return nullptr;
    }
    size_t pick = 0;
    if (members.size() > 1) {
        wxArrayString names;
        // Members that share a name are told apart by their position.
        for (const auto &m : members)
            names.Add(m.size >= 0 ? wxString::Format("%s  (%s)", FromBytes(plovik::MemberStep(m)),
                                                     plovik::SizeText(static_cast<uint64_t>(m.size)))
                                  : FromBytes(plovik::MemberStep(m)));
        const int chosen = GetPrompts().Choice(
            this, wxString::Format(_("%s holds %zu VMARC archives. Which one do you want to open?"), file, members.size()),
            wxString::Format(_("Archives in %s"), file), names);
        if (chosen < 0)
            return nullptr;
        pick = static_cast<size_t>(chosen);
    }

    const std::string address = plovik::MemberAddress(LibcPath(path), members[pick]);
    level->source = plovik::OpenSource(address, why);
    if (!level->source) {
        plovik::ShowFailure(SourceText(why));
        return nullptr;
    }
    level->container = path;
    level->siblings = static_cast<int>(members.size());
    level->address = FromBytes(address);
    level->member = members[pick].name.empty() ? wxString() : FromBytes(plovik::MemberStep(members[pick]));
    level->name = level->member.empty() ? file : file + plovik::kLevelSeparator + level->member;
    level->fileName = members[pick].name.empty() ? WithExtension(wxFileName(file).GetName())
                                                 : wxFileName(FromBytes(members[pick].name)).GetFullName();
    return level;
}

bool MyFrame::ReadArchive() {
    wxBusyCursor busy;
    std::vector<subfile *> records;
    if (const plovik::Failure f = GetSession().Records(records)) {
        m_list->Clear();
        plovik::ShowFailure(plovik::FailureText(_("Subfile processing failed - rc: %d, %s\n"), f.code));
        CloseArchive();
        return false;
    }
    m_list->SetRecords(std::move(records));
    m_selectionChanged = m_previewStale = true;
    UpdateState();
    return true;
}

bool MyFrame::HoldsArchive(subfile *rec) {
    const auto it = m_holdsArchive.find(rec);
    if (it != m_holdsArchive.end())
        return it->second;
    bool archive = false;
    if (GetSession().IsArchive(rec, archive))
        archive = false;
    m_holdsArchive[rec] = archive;
    return archive;
}

bool MyFrame::OpenInside(subfile *rec) {
    if (!rec || !HoldsArchive(rec))
        return false;
    const wxString name = FromLatin1(rec->fn) + " " + FromLatin1(rec->ft) + " " + FromLatin1(rec->fm);
    const wxString address = m_archivePath + plovik::kAddressSeparator + FromLatin1(rec->fn) + "." +
                             FromLatin1(rec->ft) + "." + FromLatin1(rec->fm);
    plovik::SourceFailure why;
    std::unique_ptr<plovik::ArchiveSource> source;
    {
        WorkProgress work(this, _("Opening VMARC Hive..."));
        m_work = &work;
        work.Item(name);
        source = GetSession().OpenNested(rec, LibcPath(address), why);
        m_work = nullptr;
    }
    if (!source) {
        if (why.step == plovik::SourceFailure::kExtract && why.rc == VMA_ECANCEL)
            SetStatus(_(" Opening cancelled"));
        else
            plovik::ShowFailure(SourceText(why));
        return false;
    }

    auto level = std::make_unique<ArchiveLevel>();
    level->source = std::move(source);
    level->address = address;
    level->name = name;
    level->fileName = FromLatin1(rec->fn).Lower() + ".vmarc";
    if (!OpenSession(*level))
        return false;
    m_levels.back()->selected = m_list->SelectedRecords();
    m_levels.back()->filter = m_list->Filter();
    m_levels.push_back(std::move(level));
    m_archivePath = address;
    m_holdsArchive.clear();
    // The level below starts unfiltered.
    ShowFilter(std::wstring());
    ReadArchive();
    SetStatus(wxString());
    FocusList();
    TellDamage();
    return true;
}

bool MyFrame::GoUp() {
    if (m_levels.size() > 1)
        return GoTo(Depth() - 1);
    // A member of a container: the others are offered again; cancelling
    // keeps the one shown.
    const wxString container = m_levels.back()->container;
    if (container.empty() || m_levels.back()->siblings < 2)
        return false;
    return SwitchArchive(container, false);
}

bool MyFrame::GoTo(size_t depth) {
    if (depth >= Depth())
        return false;
    // The rows point into the levels that go: none may outlive them.
    m_list->Clear();
    // The deepest first: each level's copy lives inside the one above.
    while (m_levels.size() > depth + 1)
        m_levels.pop_back();
    m_holdsArchive.clear();
    m_archivePath = m_levels.back()->address;
    ShowFilter(m_levels.back()->filter);
    if (!ReadArchive())
        return false;
    m_list->SelectRecords(m_levels.back()->selected);
    SetStatus(wxString());
    UpdateState();
    FocusList();
    return true;
}

bool MyFrame::SaveArchive(bool *committed) {
    if (committed)
        *committed = false;
    plovik::ArchiveSession &root = RootSession();
    if (!root.IsOpen() || !root.IsDirty())
        return true;

    const int answer = AskMessage(_("Do you want to commit the changes?"), _("Archive changed..."), wxYES_NO | wxCANCEL);
    if (answer == wxNO)
        return true;
    if (answer == wxCANCEL)
        return false;

    // Bytes the scan did not recognise (a subfile whose header it could not
    // read, say) would not be in the new archive: only with the user's word.
    const plovik::Unrecognised u = root.UnrecognisedBytes();
    if (u.bytes &&
        AskMessage(wxString::Format(_("%s holds %llu bytes from byte %lld on that are not part of any subfile. "
                                    "The committed archive will not have them.\nCommit anyway?"),
                                    m_levels.front()->address, static_cast<unsigned long long>(u.bytes),
                                    static_cast<long long>(u.first)),
                   _("Archive changed..."), wxYES_NO | wxCENTRE | wxICON_WARNING) != wxYES)
        return false;

    const plovik::Failure f = CommitRoot(false);
    // Another program wrote the archive meanwhile: never undone unasked.
    if (f && f.code == VMA_ECHANGED)
        return SaveChangedArchive(committed);
    return CommitOutcome(f, committed);
}

bool MyFrame::CommitOutcome(const plovik::Failure &f, bool *committed) {
    if (f) {
        // Cancelled: the archive file is as it was, and the changes wait.
        const wxString failure = f.code == VMA_ECANCEL
                                     ? wxString(_(" Commit cancelled"))
                                     : plovik::FailureText(_(" Committing changes failed with %d, %s"), f.code);
        if (f.code != VMA_ECANCEL)
            plovik::ShowFailure(failure + plovik::PathAndReason(f.path, f.reason));
        SetStatus(failure);
        return false;
    }
    SetStatus(_(" Changes cmmitted"));
    UpdateState();
    if (committed)
        *committed = true;
    return true;
}

plovik::Failure MyFrame::CommitRoot(bool overwrite) {
    plovik::ArchiveSession &root = RootSession();
    WorkProgress work(this, _("Saving VMARC Hive..."));
    m_work = &work;
    wxString &replaces = m_levels.front()->replaces;
    work.Item(replaces.empty() ? FromBytes(root.Path()) : replaces);
    // A new archive over a file the user agreed to replace takes its place
    // now.
    const plovik::Failure f = replaces.empty() ? root.Commit(true, overwrite) : root.CommitAs(LibcPath(replaces));
    if (!f)
        replaces.clear();
    m_work = nullptr;
    return f;
}

bool MyFrame::SaveChangedArchive(bool *committed) {
    ArchiveLevel &top = *m_levels.front();
    const wxString path = top.address;
    const wxString caption = _("Archive changed on disk");
    wxArrayString choices;
    choices.Add(_("Reload"));
    choices.Add(_("Save As..."));
    choices.Add(_("Overwrite"));
    const int choice = GetPrompts().Choice(
        this,
        wxString::Format(_("%s was changed on disk by another program after it was opened.\n"
                         "Reload it (your changes are lost), save your changes under another name, "
                         "or overwrite it (the other program's changes are lost)?"),
                         path),
        caption, choices);
    if (choice == 0) {
        // The archive as it is on disk now; the changes go.
        CloseArchive();
        LoadArchive(path);
        SetStatus(_(" Reloaded ") + path);
        return true;
    }
    if (choice == 1) {
        wxArrayString paths;
        if (!GetPrompts().File(this, _("Save the archive as"), m_settings.openDir, top.fileName,
                               m_settings.filter + _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty()) {
            SetStatus(_(" Commit cancelled"));
            return false;
        }
        const wxString to = NormalizedPath(WithExtension(paths[0]));
        if (!CommitAsWithProgress(RootSession(), to))
            return false;
        top.address = top.name = to;
        top.fileName = wxFileName(to).GetFullName();
        if (m_levels.size() == 1)
            m_archivePath = to;
        m_settings.openDir = wxFileName(to).GetPath(wxPATH_GET_VOLUME);
        AddRecent(to);
        SetStatus(_(" Saved as ") + to);
        UpdateState();
        if (committed)
            *committed = true;
        return true;
    }
    if (choice != 2 ||
        AskMessage(wxString::Format(_("Overwrite %s?\nWhat the other program wrote to it will be lost."), path), caption,
                   wxYES_NO | wxCENTRE | wxICON_WARNING) != wxYES) {
        SetStatus(_(" Commit cancelled"));
        return false;
    }
    return CommitOutcome(CommitRoot(true), committed);
}

bool MyFrame::LeaveArchive() {
    bool committed = false;
    if (!SaveArchive(&committed))
        return false;
    CloseArchive();
    // The status line keeps the commit's outcome, and nothing older.
    if (!committed)
        SetStatus(wxString());
    return true;
}

void MyFrame::CloseArchive() {
    // Also after an archive failed to open, whose path is still shown.
    m_levels.clear();
    m_levels.push_back(std::make_unique<ArchiveLevel>());
    m_holdsArchive.clear();
    m_archivePath.clear();
    m_list->Clear();
    m_extracted->Dismiss();
    m_filter->ChangeValue(wxString());
    m_list->SetFilter(std::wstring());
    m_selectionChanged = m_previewStale = true;
    UpdateState();
}

void MyFrame::MakeRoot() {
    // The parents go; the shown archive is an archive file of its own now.
    std::unique_ptr<ArchiveLevel> top = std::move(m_levels.back());
    m_levels.clear();
    top->source.reset();
    top->container.clear();
    top->siblings = 0;
    top->selected.clear();
    m_levels.push_back(std::move(top));
    m_holdsArchive.clear();
}

bool MyFrame::OpenRequest(const wxString &path) {
    // Unlike a plain load, a document handed over by the desktop must not
    // cost the user uncommitted changes.
    if (path.empty())
        return false;
    const bool opened = SwitchArchive(path, true);
    Raise();
    return opened;
}

void MyFrame::AddRecent(const wxString &path) {
    if (m_recent && !m_batch)
        m_recent->AddFileToHistory(path);
}

bool MyFrame::NewArchive() {
    if (!SaveArchive())
        return false;
    wxArrayString paths;
    if (!GetPrompts().File(this, _("Create a new VMARC Hive"), m_settings.openDir, "new.vmarc",
                           m_settings.filter + _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
        paths.empty())
        return false;
    const wxString path = NormalizedPath(WithExtension(paths[0]));
    m_settings.openDir = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    // Nothing is written before Save: a new archive never saved leaves
    // nothing behind, and a file the user agreed to replace stays until
    // then.  Such a one is started where no file is, and Save writes it at
    // the chosen path.
    auto level = std::make_unique<ArchiveLevel>();
    level->address = level->name = path;
    level->fileName = wxFileName(path).GetFullName();
    const bool exists = wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
    if (exists)
        level->replaces = path;
    if (!OpenSession(*level, LibcPath(exists ? FreePathBeside(path) : path)))
        return false;
    CloseArchive();
    m_levels.front() = std::move(level);
    m_archivePath = path;
    ReadArchive();
    FocusList();
    SetStatus(_(" New archive: Save writes it"));
    return true;
}

void MyFrame::OnNew(wxCommandEvent &) { NewArchive(); }

void MyFrame::OnOpen(wxCommandEvent &) {
    // The file first: the archive shown is left only for one that opens.
    wxString path;
    if (ChooseArchive(path))
        SwitchArchive(path, true);
}

void MyFrame::OnRecent(wxCommandEvent &event) {
    const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
    if (!m_recent || index >= m_recent->GetCount())
        return;
    const wxString path = m_recent->GetHistoryFile(index);
    if (!wxFileExists(path)) {
        m_recent->RemoveFileFromHistory(index);
        AskMessage(wxString::Format(_("%s is no longer there."), path), wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
        return;
    }
    SwitchArchive(path, true);
}

void MyFrame::OnSave(wxCommandEvent &) { SaveArchive(); }

bool MyFrame::CommitAsWithProgress(plovik::ArchiveSession &session, const wxString &to) {
    plovik::Failure f;
    {
        WorkProgress work(this, _("Saving VMARC Hive..."));
        m_work = &work;
        work.Item(to);
        f = session.CommitAs(LibcPath(to));
        m_work = nullptr;
    }
    if (!f)
        return true;
    const wxString failure = f.code == VMA_ECANCEL ? wxString(_(" Saving cancelled"))
                                                   : wxString::Format(_(" Saving as %s failed with %d, %s"), to, f.code,
                                                                      plovik::LibraryText(f.code));
    if (f.code != VMA_ECANCEL)
        plovik::ShowFailure(failure + plovik::PathAndReason(f.path, f.reason));
    SetStatus(failure);
    return false;
}

void MyFrame::OnSaveAs(wxCommandEvent &) {
    plovik::ArchiveSession &session = GetSession();
    if (!session.IsOpen())
        return;
    wxArrayString paths;
    if (!GetPrompts().File(this, _("Save the archive as"), m_settings.openDir, m_levels.back()->fileName,
                           m_settings.filter + _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
        paths.empty())
        return;
    const wxString path = NormalizedPath(WithExtension(paths[0]));
    // The archives it lives in are closed afterwards: their changes first.
    if (Depth() > 0 && !SaveArchive())
        return;

    if (!CommitAsWithProgress(session, path))
        return;
    MakeRoot();
    m_archivePath = m_levels.back()->address = m_levels.back()->name = path;
    m_levels.back()->fileName = wxFileName(path).GetFullName();
    m_settings.openDir = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    AddRecent(path);
    SetStatus(_(" Saved as ") + path);
    UpdateState();
}

void MyFrame::OnCloseArchive(wxCommandEvent &) { LeaveArchive(); }

void MyFrame::OnUp(wxCommandEvent &) { GoUp(); }

void MyFrame::OnOpenInside(wxCommandEvent &) {
    if (m_list->GetSelectedItemCount() == 1)
        OpenInside(m_list->Record(m_list->GetFirstSelected()));
}

void MyFrame::OnQuit(wxCommandEvent &) { Close(false); }

void MyFrame::OnClose(wxCloseEvent &event) {
    if (event.CanVeto() && !SaveArchive()) {
        event.Veto();
        return;
    }
    CloseArchive();
    SaveSettings();
    m_viewer.RemoveAll();
    Destroy();
}
