// The message forms on screen, as FLTK windows. Texts arrive in Shift-JIS and are converted to
// UTF-8 here; the faces are set to installed Japanese ones, since FLTK's defaults have no
// Japanese glyphs. Keys go through TDialogKeys, so the forms behave as the headless ones do.
#pragma once

#include "platform/Dialogs.h"

class Fl_Window;

class TFltkDialogs final : public IDialogs {
public:
    // Forms run in the loop given, if any.
    explicit TFltkDialogs(TModalLoop* loop = nullptr) : Loop(loop) {}

    // Runs its own event loop until a button ends the form, calling the while-modal hook between
    // events. Answers -1 without touching FLTK when no X display can be opened.
    int ShowModal(const TDialogRequest& request) override;
    TModalLoop* ModalLoop() const override { return Loop; }

    // Whether an X display is open or can be opened. Checked before FLTK is used at all, because
    // FLTK ends the program when it cannot open its display.
    static bool DisplayAvailable();
    // Ends the innermost modal FLTK window that is open (a form of ours, or one of FLTK's own
    // choosers) as its close box would, and hides it where its close box does nothing, so that the
    // loop that waits for it ends with nothing chosen. False when none is open.
    static bool CancelModalWindow();
    // Gives a form that has just been shown the keyboard, once the X server shows it (waiting up
    // to a second). Without a window manager nothing else would; one that runs is asked as well,
    // and may keep the keyboard where it was.
    static void TakeKeyboard(Fl_Window& window);

private:
    TModalLoop* Loop;
};

// Keeps the keyboard with the innermost modal window while forms are open: whenever another one is
// on top and shows (a form opened from a form, one of FLTK's own choosers or a box it opens, or the
// outer form again once the inner one has gone), it is given the keyboard, as TakeKeyboard does.
// A loop that runs while forms are open calls Follow again and again; it never waits.
class TFltkKeyboard {
public:
    void Follow();

private:
    unsigned long Given = 0;  // the X window given the keyboard last
};
