// Finding a dialog's controls the way a user does: by the label in front of
// them.  The search walks the dialog's sizers (and those of its notebook
// pages), so it also checks that each label sits right before its control.
#ifndef PLOVIK_TEST_CONTROLS_H
#define PLOVIK_TEST_CONTROLS_H

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace guitest {

inline wxWindow *ControlAfterIn(wxSizer *sizer, const wxString &label) {
    if (!sizer)
        return nullptr;
    const wxSizerItemList &items = sizer->GetChildren();
    for (auto it = items.begin(); it != items.end(); ++it) {
        wxSizerItem *item = *it;
        if (item->IsSizer()) {
            if (wxWindow *w = ControlAfterIn(item->GetSizer(), label))
                return w;
        } else if (auto *text = dynamic_cast<wxStaticText *>(item->GetWindow())) {
            auto next = it;
            if (text->GetLabel() == label && ++next != items.end())
                return (*next)->GetWindow();
        } else if (item->GetWindow()) {
            for (wxWindow *child : item->GetWindow()->GetChildren())
                if (wxWindow *w = ControlAfterIn(child->GetSizer(), label))
                    return w;
        }
    }
    return nullptr;
}

// The control labelled label (mnemonic '&' included) in top, cast to T.
template <class T>
T *Control(wxWindow *top, const wxString &label) {
    wxWindow *w = ControlAfterIn(top->GetSizer(), label);
    T *t = dynamic_cast<T *>(w);
    if (!t)
        ADD_FAILURE() << "no control of the expected kind after the label \"" << label.utf8_str() << "\"";
    return t;
}

}  // namespace guitest

#endif
