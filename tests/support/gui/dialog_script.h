// Answering Plovik's own dialogs (Properties, Settings) in GUI tests.
//
// ExpectDialog<T> is a wxTEST_DIALOG expectation for a dialog of type T.
// Instead of a modal loop, the dialog is shown modelessly (which fills its
// controls, as showing it modally does), the test's script works its
// controls and presses its buttons through the dialog's event table, and the
// button that closed the dialog becomes the result of ShowModal.  OK thus
// runs the dialog's real validation and TransferDataFromWindow, and a dialog
// that refuses to close stays open for the rest of the script.  A script
// that leaves the dialog open fails the test, and the dialog is cancelled.
#ifndef PLOVIK_TEST_DIALOG_SCRIPT_H
#define PLOVIK_TEST_DIALOG_SCRIPT_H

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/testing.h>

#include <functional>

namespace guitest {

// Presses the button with this id as a click does.  True when the dialog
// closed.
inline bool Press(wxDialog *dlg, int id) {
    wxWindow *button = dlg->FindWindow(id);
    if (!button) {
        ADD_FAILURE() << "no button " << id << " in " << dlg->GetTitle().utf8_str();
        return false;
    }
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
    if (dlg->IsShown())
        return false;
    dlg->SetReturnCode(id);
    return true;
}

template <class T>
class ExpectDialog : public wxExpectModalBase<T> {
public:
    explicit ExpectDialog(std::function<void(T *)> script) : m_script(std::move(script)) {}

protected:
    int OnInvoked(T *dlg) const override {
        dlg->SetReturnCode(0);
        dlg->Show();
        m_script(dlg);
        if (dlg->IsShown()) {
            ADD_FAILURE() << "the script left \"" << dlg->GetTitle().utf8_str() << "\" open";
            dlg->Hide();
            return wxID_CANCEL;
        }
        return dlg->GetReturnCode();
    }

private:
    std::function<void(T *)> m_script;
};

}  // namespace guitest

#endif
