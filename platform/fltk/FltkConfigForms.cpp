/*
 * Shows a form the engine describes (TConfigForm) as a modal toolkit window, and runs a loop until
 * the engine marks the form closed. TFormWindow builds one widget per control when it is
 * constructed. After that, Sync copies the form's places, visibility, captions, items and values
 * into those widgets each time the engine has handled an event. User actions come through the
 * widget, close and tab callbacks into Act or PageChosen, which write the new value into the form,
 * call IFormEvents and then sync again. Run also drives the form's timer and the modal loop's
 * hooks, and TWindow routes Tab and Return to the form's own focus order and buttons.
 */
#include "platform/fltk/FltkConfigForms.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/fltk/FltkDialogs.h"
#include "platform/fltk/FltkPixels.h"
#include "platform/fltk/FltkText.h"

using FltkText::ToolkitText;

namespace {

// Height of the page tab row: each page's group starts this far below PagesTop, and Place adds the
// same offset, so controls on a page land inside its group.
constexpr int kTabHeight = 24;
constexpr int kFontSize = 12;
// Longest wait of one loop pass (about 60 passes a second); also the period at which the host is
// kept painted while a color chooser runs.
constexpr double kLoopSeconds = 0.016;

// Takes 0xRRGGBB and ignores the top byte; for example 0x336699 gives red 0x33, green 0x66 and
// blue 0x99.
Fl_Color ColorOf(uint32_t rgb) {
    return fl_rgb_color(static_cast<uchar>(rgb >> 16), static_cast<uchar>(rgb >> 8), static_cast<uchar>(rgb));
}

// A picture of 0xAARRGGBB pixels, drawn opaque.
class TPicture final : public Fl_Widget {
public:
    TPicture(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    // Height is the pixel count divided by the width, rounded down, so a partial last row is
    // dropped: 10 pixels at width 3 give 3 rows, and the tenth pixel is not drawn. A width of 0 or
    // less is taken as 1.
    void SetPixels(const std::vector<uint32_t>& pixels, int width) {
        Width = width > 0 ? width : 1;
        Height = static_cast<int>(pixels.size()) / Width;
        Rgb = FltkPixels::ToRgb(pixels.data(), pixels.size());
        redraw();
    }
    // The background is filled first so any part of the widget the picture does not cover is
    // plain; the clip keeps a larger picture inside the widget. With no rows, only the background
    // is drawn.
    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x(), y(), w(), h());
        if (Height > 0) fl_draw_image(Rgb.data(), x(), y(), Width, Height, 3);
        fl_pop_clip();
    }

private:
    std::vector<uchar> Rgb;
    int Width = 1, Height = 0;
};

// A group that hands Tab on to the form, which gives the keyboard to the next control in its own
// order: the toolkit would move it among the group's children only, and the page tabs would keep
// it from the page's controls.
template <class TGroup>
class TPassTab : public TGroup {
public:
    using TGroup::TGroup;
    // Declining Tab lets the key go past this group up to TWindow::handle, which moves the
    // keyboard in the form's order.
    int handle(int event) override {
        if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab) return 0;
        return TGroup::handle(event);
    }
};

// A frame with its caption set into the top edge.
class TGroupBox final : public TPassTab<Fl_Group> {
public:
    // end() stops later widgets from being added to this group on their own. With no resizable
    // child, a resize of the group leaves its children's sizes alone; Sync sets every child's
    // place and size itself.
    TGroupBox(int x, int y, int w, int h) : TPassTab<Fl_Group>(x, y, w, h) {
        end();
        resizable(nullptr);
    }
    // The background and frame are repainted only for damage other than a child's. The frame
    // starts 8 pixels down so the caption sits across its top line, and the caption's own
    // background box erases the part of that line behind the text.
    void draw() override {
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_push_clip(x(), y(), w(), h());
            fl_color(FL_BACKGROUND_COLOR);
            fl_rectf(x(), y(), w(), h());
            fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + 8, w(), h() - 8, FL_BACKGROUND_COLOR);
            if (!Caption.empty()) {
                fl_font(FL_HELVETICA, kFontSize);
                const int width = static_cast<int>(fl_width(Caption.c_str()));
                fl_color(FL_BACKGROUND_COLOR);
                fl_rectf(x() + 6, y(), width + 4, kFontSize + 4);
                fl_color(labelcolor());
                fl_draw(Caption.c_str(), x() + 8, y() + kFontSize);
            }
            fl_pop_clip();
        }
        draw_children();
    }
    std::string Caption;  // UTF-8
};

// Shows only what lies inside it.
class TClipArea final : public TPassTab<Fl_Group> {
public:
    TClipArea(int x, int y, int w, int h) : TPassTab<Fl_Group>(x, y, w, h) {
        end();
        resizable(nullptr);
    }
    // The clip is pushed before the children are drawn, so it cuts the children too, not just the
    // background.
    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_color(FL_BACKGROUND_COLOR);
            fl_rectf(x(), y(), w(), h());
        }
        draw_children();
        fl_pop_clip();
    }
};

// A horizontal bar with a tick mark under each step. A click gives it the keyboard; Left and Up
// move it a step down, Right and Down a step up, Page Up and Page Down by kPage steps, Home and End
// to its ends.
class TTrackBar final : public Fl_Slider {
public:
    static constexpr int kPage = 2;
    TTrackBar(int x, int y, int w, int h) : Fl_Slider(x, y, w, h) {
        type(FL_HOR_NICE_SLIDER);
        box(FL_FLAT_BOX);
        step(1);
    }
    int handle(int event) override {
        // Only a press on the bar itself (the top two thirds) takes the keyboard, and only when
        // the toolkit shows focus; the tick strip below does not.
        if (event == FL_PUSH && Fl::visible_focus() && Fl::event_inside(x(), y(), w(), Bar())) {
            Fl::focus(this);
            redraw();
        }
        if (event == FL_KEYBOARD && MoveByKey()) return 1;
        return Fl_Slider::handle(event, x(), y(), w(), Bar());
    }
    void draw() override {
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x(), y(), w(), h());
        Fl_Slider::draw(x(), y(), w(), Bar());
        // One tick per step, from minimum to maximum. For example, a width of 100, a height of 30
        // (bar and knob 20), minimum 0 and maximum 4 give ticks at x+10, 30, 50, 70 and 90, under
        // the knob's centre at each value.
        const int steps = static_cast<int>(maximum() - minimum());
        if (steps <= 0) return;
        const int knob = Bar();  // a nice slider's knob is about as wide as the bar is high
        fl_color(FL_DARK3);
        for (int i = 0; i <= steps; ++i) {
            const int tx = x() + knob / 2 + (w() - knob) * i / steps;
            fl_line(tx, y() + Bar() + 2, tx, y() + h() - 2);
        }
    }

private:
    // The bar's height; the rest below it holds the ticks. A height of 30 gives a bar of 20.
    int Bar() const { return h() * 2 / 3; }
    // Moves the bar as a drag to the new place would, so that its callback runs on a change.
    bool MoveByKey() {
        // Keys with Ctrl, Alt or Meta are left to the base slider and the window.
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
        double to = value();
        switch (Fl::event_key()) {
            case FL_Left:
            case FL_Up:
                to -= 1;
                break;
            case FL_Right:
            case FL_Down:
                to += 1;
                break;
            case FL_Page_Up:
                to -= kPage;
                break;
            case FL_Page_Down:
                to += kPage;
                break;
            case FL_Home:
                to = minimum();
                break;
            case FL_End:
                to = maximum();
                break;
            default:
                return false;
        }
        // The callback run by the push, drag or release may delete this bar (for example when the
        // form closes on the change), so each step checks first. A handled key is consumed even
        // when clamping leaves the value as it was, such as Home at the minimum.
        Fl_Widget_Tracker alive(this);
        handle_push();
        if (alive.deleted()) return true;
        handle_drag(clamp(to));
        if (alive.deleted()) return true;
        handle_release();
        return true;
    }
};

// A vertical scroll bar that Tab can give the keyboard to, which its keys then move.
class TScrollBar final : public Fl_Scrollbar {
public:
    using Fl_Scrollbar::Fl_Scrollbar;
    int handle(int event) override {
        // Accepting focus while focus is shown lets take_focus succeed on this bar; the redraw
        // adds or removes the focus box that draw paints.
        if ((event == FL_FOCUS || event == FL_UNFOCUS) && Fl::visible_focus()) {
            redraw();
            return 1;
        }
        return Fl_Scrollbar::handle(event);
    }
    void draw() override {
        Fl_Scrollbar::draw();
        // The focus box is drawn after the bar so it lies over it.
        if (Fl::focus() == this) draw_focus();
    }
};

// A list of lines with one selected at most: a press below the lines drops the selection, and a
// double click on a line is told apart from a plain press (DoubleClicked).
class TListBox final : public Fl_Hold_Browser {
public:
    // The callback runs on every click, including one on the line already selected, so that a
    // double click on that line still reaches Act.
    TListBox(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) { when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED); }
    int handle(int event) override {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_inside(this)) {
            DoubleClicked = false;
            // find_item is null when the press is under the last line.
            if (!find_item(Fl::event_y())) {
                // Below the lines (or on the scroll bar, which the browser handles itself).
                const int bar = scrollbar_size() > 0 ? scrollbar_size() : Fl::scrollbar_size();
                // The scroll bar column on the right (its width plus the box's right frame) is
                // excluded. Only an existing selection is dropped, and the callback makes Act see
                // the value go to -1.
                if (Fl::event_x() < x() + w() - bar - Fl::box_dw(box()) && value() != 0) {
                    deselect();
                    do_callback();
                    return 1;
                }
            } else if (Fl::event_clicks() > 0) {
                DoubleClicked = true;
                const int r = Fl_Hold_Browser::handle(event);
                do_callback();
                DoubleClicked = false;
                return r;
            }
        }
        return Fl_Hold_Browser::handle(event);
    }
    bool DoubleClicked = false;
};

class TFormWindow;

// The form's window: Tab and Return reach it when the focused control has no use for them.
class TWindow final : public Fl_Double_Window {
public:
    TWindow(int w, int h, TFormWindow& form) : Fl_Double_Window(w, h), Form(form) {}
    int handle(int event) override;

private:
    TFormWindow& Form;
};

// The callback data of one control: its window and its index. Links is sized once in Build, before
// any widget is made, so the address each widget holds stays valid.
struct TLink {
    TFormWindow* Window;
    int32_t Control;
};

// One open form: its widgets, and the engine's side called back from them.
class TFormWindow final : public IFormView, public IDialogOwner {
public:
    TFormWindow(TConfigForm& form, IFormEvents& events, TFltkConfigForms& forms)
        : Form(form), Events(events), Forms(forms) {
        // Every widget exists from construction onward, so Run and the IFormView calls can index
        // Widgets by control index.
        Build();
    }
    ~TFormWindow() override {
        // The text displays do not free their buffers, so the buffers are collected before the
        // window deletes the displays, and freed only after no display points to them.
        std::vector<Fl_Text_Buffer*> buffers;
        for (Fl_Text_Display* memo : Memos)
            buffers.push_back(memo->buffer());
        // Pages without a tab are not children of the window.
        for (Fl_Group* page : Pages)
            if (!page->parent()) delete page;
        // Deletes the window and with it every widget still under it: the tabs, shown pages and
        // the controls.
        Window.reset();
        for (Fl_Text_Buffer* buffer : buffers)
            delete buffer;
    }

    void Run() {
        int ox, oy, ow, oh;
        // The window is centred on the owner when the owner reports bounds, and on the screen
        // otherwise. An owner at 100,50 of 800x600 and a form of 400x300 put the window at
        // 300,200.
        if (!Form.Owner || !Form.Owner->ScreenBounds(ox, oy, ow, oh)) Fl::screen_xywh(ox, oy, ow, oh);
        Window->position(ox + (ow - Form.ClientWidth) / 2, oy + (oh - Form.ClientHeight) / 2);
        Window->show();
        TFltkDialogs::TakeKeyboard(*Window);
        if (Form.DefaultButton >= 0)
            Widgets[static_cast<size_t>(Form.DefaultButton)]->take_focus();
        else
            MoveFocus(true, nullptr);  // from the start: the toolkit may have given it to a control already
        using TClock = std::chrono::steady_clock;
        // The first timer tick is due one interval after the form opens.
        TClock::time_point due = TClock::now() + std::chrono::milliseconds(Form.TimerInterval);
        while (!Form.Closed) {
            double wait = kLoopSeconds;
            if (Form.TimerInterval > 0)
                wait = std::clamp(std::chrono::duration<double>(due - TClock::now()).count(), 0.0, kLoopSeconds);
            Fl::wait(wait);
            Keyboard.Follow();  // back from a form opened over this one
            if (TModalLoop* loop = Forms.ModalLoop()) {
                loop->RunWhileModalHook();
                // A cancel (the program must end) closes the form as its close box does.
                if (!Form.Closed && loop->TakeCancel()) Act(Form.CloseButton, nullptr);
            }
            if (Form.Closed) break;
            // The close box, a cancel and a hide from outside all reach the engine in the same
            // way: as a press on CloseButton through Act.
            if (!Window->shown()) Act(Form.CloseButton, nullptr);  // hidden from outside: a close
            if (Form.TimerInterval > 0 && TClock::now() >= due) {
                Events.Timer(*this);
                Sync();
                // The next tick is counted from after the engine's handler and the sync, so a slow
                // handler delays the ticks rather than bunching them.
                due = TClock::now() + std::chrono::milliseconds(std::max(Form.TimerInterval, 1));
            }
        }
        Window->hide();
        // flush makes the window disappear at once. The forms-closed hook runs only when no other
        // modal window remains open.
        Fl::flush();
        if (TModalLoop* loop = Forms.ModalLoop(); loop && !Fl::modal()) loop->RunFormsClosedHook();
    }

    // ---- IFormView ----
    void CopyText(const std::string& text) override {
        const std::string utf8 = ToolkitText(text, false);
        // The text goes to the clipboard (the destination argument 1), not to the primary
        // selection.
        Fl::copy(utf8.c_str(), static_cast<int>(utf8.size()), 1);
    }
    bool ChooseColor(uint32_t& color) override {
        uchar r = static_cast<uchar>(color >> 16), g = static_cast<uchar>(color >> 8), b = static_cast<uchar>(color);
        // The chooser runs its own loop: the game window is kept painted from a timer meanwhile.
        Fl::add_timeout(kLoopSeconds, KeepHostPainted, this);
        // Blocks in the chooser's own loop until it closes; a cancel leaves color untouched and
        // returns false.
        const int chosen = fl_color_chooser("色の設定", r, g, b, 1);
        Fl::remove_timeout(KeepHostPainted, this);
        if (!chosen) return false;
        color = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        return true;
    }
    const IDialogOwner* Owner() override { return this; }

    // Gives the keyboard to the next control in the tab order that takes it (the previous one
    // going back), after the control given; from none, to the first (the last).
    void MoveFocus(bool forward, const Fl_Widget* from) {
        // The index wraps both ways. With 4 stops, forward from the last one gives the first,
        // since (3+1)%4 is 0; backward from the first gives the last, since ((0-1)%4+4)%4 is 3.
        // Backward from none starts at n, so it reaches the last. With no stops nothing happens.
        const std::vector<Fl_Widget*> stops = Stops();
        const int n = static_cast<int>(stops.size());
        int at = forward ? -1 : n;
        for (int k = 0; k < n; ++k)
            if (from && stops[static_cast<size_t>(k)] == from) at = k;
        for (int k = 1; k <= n; ++k) {
            Fl_Widget* w = stops[static_cast<size_t>(((at + (forward ? k : -k)) % n + n) % n)];
            // The tabs take the keyboard through Fl::focus rather than take_focus. The check on
            // Fl::focus lets the loop go on to the next stop when the tabs refuse it.
            if (w == Tabs) {
                Fl::focus(Tabs);
                Tabs->redraw();
                if (Fl::focus() == Tabs) return;
            } else if (w->take_focus()) {
                return;
            }
        }
    }

    // Return: a focused button is pressed, a list takes it as a double click on its selected line,
    // and otherwise the form's Return button is pressed. False when nothing takes the key.
    bool PressReturn() {
        // Widgets runs parallel to Form.Controls, so the position of the focused widget is its
        // control index.
        const auto it = std::find(Widgets.begin(), Widgets.end(), Fl::focus());
        if (it != Widgets.end()) {
            const auto focused = static_cast<int32_t>(it - Widgets.begin());
            const TFormControl& c = Form[focused];
            const bool button = c.Kind == TFormControlKind::Button;
            if (button || c.Kind == TFormControlKind::ListBox) {
                // A focused button or list consumes Return even when it is unreachable, or when
                // the list has no selection, so the key never falls through to the form's Return
                // button from them.
                if (Form.Reachable(focused) && (button || c.Value >= 0)) Click(focused);
                return true;
            }
        }
        if (Form.ReturnButton < 0 || !Form.Reachable(Form.ReturnButton)) return false;
        Click(Form.ReturnButton);
        return true;
    }

    // ---- IDialogOwner ----
    bool ScreenBounds(int& x, int& y, int& width, int& height) const override {
        // Before the window is shown there are no bounds, and a form opened over this one is then
        // centred on the screen.
        if (!Window->shown()) return false;
        x = Window->x(), y = Window->y(), width = Window->w(), height = Window->h();
        return true;
    }

    // Owns the whole widget tree: the tabs, the shown pages and every control are its descendants.
    std::unique_ptr<Fl_Double_Window> Window;

private:
    // While a chooser runs its own loop: the game window is kept painted, and the chooser has the
    // keyboard.
    static void KeepHostPainted(void* data) {
        // Re-armed first, so the timer keeps running however the hook returns; the caller removes
        // it when the chooser closes.
        Fl::repeat_timeout(kLoopSeconds, KeepHostPainted, data);
        auto* self = static_cast<TFormWindow*>(data);
        self->Keyboard.Follow();
        TModalLoop* loop = self->Forms.ModalLoop();
        if (!loop) return;
        loop->RunWhileModalHook();
        // A cancel closes the chooser, which then returns as if cancelled by the user.
        if (loop->TakeCancel()) TFltkDialogs::CancelModalWindow();
    }
    static void OnWidget(Fl_Widget* widget, void* data) {
        auto* link = static_cast<TLink*>(data);
        link->Window->Act(link->Control, widget);
    }
    static void OnTabs(Fl_Widget*, void* data) { static_cast<TFormWindow*>(data)->PageChosen(); }
    // Act ignores an out-of-range CloseButton, so then the close box does nothing.
    static void OnClose(Fl_Widget*, void* data) {
        auto* w = static_cast<TFormWindow*>(data);
        w->Act(w->Form.CloseButton, nullptr);
    }

    // The controls that may take the keyboard from Tab now, in the tab order, with the page tabs.
    std::vector<Fl_Widget*> Stops() const {
        // The page tabs stop is placed just before the first visited control that lies on a page.
        // When no visited control does, it is put first at the end.
        std::vector<Fl_Widget*> stops;
        bool tabsPlaced = Tabs == nullptr;
        auto visit = [&](int32_t i) {
            if (i < 0 || i >= static_cast<int32_t>(Form.Controls.size())) return;
            int32_t top = i;  // a control lies on the page its outermost group lies on
            // The walk to the outermost group is capped at the control count, so a cycle in the
            // Parent links cannot hang it.
            for (size_t steps = 0; Form[top].Parent >= 0 && steps < Form.Controls.size(); ++steps)
                top = Form[top].Parent;
            if (!tabsPlaced && Form[top].Page >= 0) {
                stops.push_back(Tabs);
                tabsPlaced = true;
            }
            // Controls that never take the keyboard still place the tabs stop above, but are not
            // stops themselves.
            switch (Form[i].Kind) {
                case TFormControlKind::Label:
                case TFormControlKind::Image:
                case TFormControlKind::GroupBox:
                case TFormControlKind::ClipArea:
                    return;
                default:
                    break;
            }
            Fl_Widget* w = Widgets[static_cast<size_t>(i)];
            // A control is a stop only when the form marks it reachable, and it and all its
            // ancestors are shown and active.
            if (Form.Reachable(i) && w->visible_r() && w->active_r()) stops.push_back(w);
        };
        if (Form.TabOrder.empty()) {
            for (int32_t i = 0; i < static_cast<int32_t>(Form.Controls.size()); ++i)
                visit(i);
        } else {
            for (int32_t i : Form.TabOrder)
                visit(i);
        }
        if (!tabsPlaced) stops.insert(stops.begin(), Tabs);
        return stops;
    }

    void Click(int32_t index) {
        // Once closed, the engine gets no more events. The sync shows whatever the engine changed
        // in its handler.
        if (Form.Closed) return;
        Events.Clicked(*this, index);
        Sync();
    }

    void Build() {
        FltkText::UseJapaneseFaces();
        // No group is open while the window is made, so the window is not added to one.
        Fl_Group::current(nullptr);
        Window = std::make_unique<TWindow>(Form.ClientWidth, Form.ClientHeight, *this);
        Window->end();
        Window->copy_label(ToolkitText(Form.Caption, false).c_str());
        Window->callback(OnClose, this);
        Window->size_range(Form.ClientWidth, Form.ClientHeight, Form.ClientWidth, Form.ClientHeight);
        Window->set_modal();
        if (!Form.Pages.empty()) {
            // Each page becomes a group under the tabs, just below the tab row.
            Tabs = new TPassTab<Fl_Tabs>(Form.PagesLeft, Form.PagesTop, Form.PagesWidth, Form.PagesHeight);
            Tabs->end();
            Tabs->callback(OnTabs, this);
            Tabs->when(FL_WHEN_CHANGED);
            Window->add(Tabs);
            for (const TFormPage& page : Form.Pages) {
                auto* group = new TPassTab<Fl_Group>(Form.PagesLeft, Form.PagesTop + kTabHeight, Form.PagesWidth,
                                                     Form.PagesHeight - kTabHeight);
                group->end();
                group->box(FL_THIN_UP_BOX);
                group->copy_label(ToolkitText(page.Caption, true).c_str());
                group->labelfont(FL_HELVETICA);
                group->labelsize(kFontSize);
                group->resizable(nullptr);
                Pages.push_back(group);
                Tabs->add(group);
            }
        }
        // Controls are created in index order, and Container looks up the parent's widget, so a
        // control's Parent must have a lower index and be a GroupBox or ClipArea, the two group
        // kinds.
        Links.resize(Form.Controls.size());
        for (size_t i = 0; i < Form.Controls.size(); ++i) {
            Links[i] = {this, static_cast<int32_t>(i)};
            Widgets.push_back(Create(Form.Controls[i], Links[i]));
        }
        Captions.assign(Form.Controls.size(), std::string("\x01"));  // never a caption: the first sync sets all
        // No revision starts equal to UINT32_MAX, unless the engine uses that value, so the first
        // Sync fills every control's content.
        Revisions.assign(Form.Controls.size(), UINT32_MAX);
        // Every page was added to the tabs above, so the first SyncPages removes the hidden ones.
        ShownPages.assign(Form.Pages.size(), true);
        Sync();
    }

    Fl_Widget* Create(const TFormControl& c, TLink& link) {
        // Each widget starts at 0,0 and 1x1; Sync gives it its real place and size.
        Fl_Widget* w = nullptr;
        switch (c.Kind) {
            case TFormControlKind::Label: {
                auto* box = new Fl_Box(FL_FLAT_BOX, 0, 0, 1, 1, nullptr);
                // A label's text is drawn inside its box, left aligned and cut at its edges.
                box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
                w = box;
                break;
            }
            case TFormControlKind::ComboBox: {
                auto* choice = new Fl_Choice(0, 0, 1, 1);
                choice->textfont(FL_HELVETICA);
                choice->textsize(kFontSize);
                w = choice;
                break;
            }
            case TFormControlKind::TrackBar:
                w = new TTrackBar(0, 0, 1, 1);
                break;
            case TFormControlKind::CheckBox:
                w = new Fl_Check_Button(0, 0, 1, 1);
                break;
            case TFormControlKind::Button:
                w = new Fl_Button(0, 0, 1, 1);
                break;
            case TFormControlKind::Image:
                w = new TPicture(0, 0, 1, 1);
                break;
            case TFormControlKind::Memo: {
                auto* memo = new Fl_Text_Display(0, 0, 1, 1);
                memo->buffer(new Fl_Text_Buffer);
                memo->textfont(FL_COURIER);
                memo->textsize(kFontSize);
                w = memo;
                Memos.push_back(memo);
                break;
            }
            case TFormControlKind::GroupBox:
                w = new TGroupBox(0, 0, 1, 1);
                break;
            case TFormControlKind::ScrollBar:
                w = new TScrollBar(0, 0, 1, 1);
                break;
            case TFormControlKind::ClipArea:
                w = new TClipArea(0, 0, 1, 1);
                break;
            case TFormControlKind::ListBox: {
                auto* list = new TListBox(0, 0, 1, 1);
                list->textfont(FL_COURIER);
                list->textsize(13);
                w = list;
                break;
            }
        }
        w->labelfont(FL_HELVETICA);
        w->labelsize(kFontSize);
        w->callback(OnWidget, &link);
        // The container is the parent control's group, the page's group, or the window.
        Container(c)->add(w);
        return w;
    }

    Fl_Group* Container(const TFormControl& c) {
        // A control with a parent takes the parent's widget as its container, even when it also
        // names a page.
        if (c.Parent >= 0) return static_cast<Fl_Group*>(Widgets[static_cast<size_t>(c.Parent)]);
        if (c.Page >= 0 && c.Page < static_cast<int32_t>(Pages.size())) return Pages[static_cast<size_t>(c.Page)];
        return Window.get();
    }

    // A control in a clip area shows only while it lies wholly inside it.
    bool Inside(int32_t index) const {
        // Coordinates are relative to the clip area. In an area 100 wide, a child at Left 90 and
        // Width 20 reaches 110, so it is hidden until it fits wholly.
        const TFormControl& c = Form[index];
        if (c.Parent < 0 || Form[c.Parent].Kind != TFormControlKind::ClipArea) return true;
        const TFormControl& area = Form[c.Parent];
        return c.Left >= 0 && c.Top >= 0 && c.Left + c.Width <= area.Width && c.Top + c.Height <= area.Height;
    }

    void SyncPages() {
        // With no tabs, Form.Pages was empty when the form was built.
        if (!Tabs) return;
        bool changed = false;
        for (size_t p = 0; p < Pages.size(); ++p) {
            if (ShownPages[p] == Form.Pages[p].Visible) continue;
            changed = true;
            ShownPages[p] = Form.Pages[p].Visible;
            if (!ShownPages[p]) {
                // A removed page stays in Pages, and the destructor deletes it if it is still out
                // of the tabs.
                Tabs->remove(Pages[p]);
                continue;
            }
            // For example, with pages 0 and 2 shown, page 1 goes in at 1, between them.
            int at = 0;  // after the shown pages that come before it
            for (size_t q = 0; q < p; ++q)
                at += ShownPages[q] ? 1 : 0;
            Tabs->insert(*Pages[p], at);
        }
        // A negative ActivePage becomes a huge size_t, so it fails the range check and is ignored,
        // as is a hidden active page.
        const auto active = static_cast<size_t>(Form.ActivePage);
        if (active < Pages.size() && ShownPages[active] && Tabs->value() != Pages[active]) {
            Tabs->value(Pages[active]);
            changed = true;
        }
        if (changed) Tabs->redraw();
    }

    void Sync() {
        // Pages first, so that showing a control below reflects its page's state.
        SyncPages();
        for (size_t i = 0; i < Form.Controls.size(); ++i) {
            const TFormControl& c = Form.Controls[i];
            Fl_Widget* w = Widgets[i];
            int x = 0, y = 0;
            // Place gives the position in window coordinates, which the toolkit uses for children
            // of groups too.
            TFltkConfigForms::Place(Form, static_cast<int32_t>(i), x, y);
            if (w->x() != x || w->y() != y || w->w() != c.Width || w->h() != c.Height) {
                w->resize(x, y, c.Width, c.Height);
                // The parent is redrawn so the area the widget left is repainted.
                if (w->parent()) w->parent()->redraw();
            }
            const bool visible = c.Visible && Inside(static_cast<int32_t>(i));
            if (visible != (w->visible() != 0)) {
                visible ? w->show() : w->hide();
                if (w->parent()) w->parent()->redraw();
            }
            c.Enabled ? w->activate() : w->deactivate();
            if (w->labelcolor() != ColorOf(c.TextColor)) {
                w->labelcolor(ColorOf(c.TextColor));
                w->redraw();
            }
            if (Captions[i] != c.Caption) {
                Captions[i] = c.Caption;
                if (c.Kind == TFormControlKind::GroupBox)
                    static_cast<TGroupBox*>(w)->Caption = ToolkitText(c.Caption, false);
                else if (c.Kind != TFormControlKind::ClipArea && c.Kind != TFormControlKind::ComboBox &&
                         c.Kind != TFormControlKind::ListBox)
                    w->copy_label(ToolkitText(c.Caption, true).c_str());
                w->redraw();
            }
            if (Revisions[i] != c.Revision) {
                Revisions[i] = c.Revision;
                SyncContent(c, w);
            }
            // Values are synced on every pass: the engine may change them without a new revision.
            SyncValue(c, w);
        }
    }

    void SyncContent(const TFormControl& c, Fl_Widget* w) {
        switch (c.Kind) {
            case TFormControlKind::ComboBox: {
                auto* choice = static_cast<Fl_Choice*>(w);
                // The texts and menu items live in maps keyed by widget because each menu item
                // points at its text, and the choice uses the item array in place. The array has
                // one extra zeroed item that ends the menu.
                auto& texts = ItemTexts[w];
                auto& items = MenuItems[w];
                texts.clear();
                for (const std::string& item : c.Items)
                    texts.push_back(ToolkitText(item, false));
                items.assign(texts.size() + 1, Fl_Menu_Item{});
                for (size_t k = 0; k < texts.size(); ++k) {
                    items[k].text = texts[k].c_str();
                    items[k].labelfont_ =
                        static_cast<Fl_Font>(k < c.ItemFaces.size() ? Forms.FaceOf(c.ItemFaces[k]) : FL_HELVETICA);
                    items[k].labelsize_ = kFontSize;
                    items[k].labelcolor_ = FL_FOREGROUND_COLOR;
                }
                choice->menu(items.data());
                // The choice is cleared here; SyncValue, which runs next, selects the form's
                // value.
                choice->value(-1);
                break;
            }
            case TFormControlKind::Image:
                static_cast<TPicture*>(w)->SetPixels(c.Pixels, c.Width);
                break;
            case TFormControlKind::ListBox: {
                auto* list = static_cast<TListBox*>(w);
                // Clearing also drops the selection, which SyncValue sets again in the same pass.
                list->clear();
                // "@" starts a format in a browser line; the format character is turned off.
                list->format_char(0);
                for (const std::string& item : c.Items)
                    list->add(ToolkitText(item, false).c_str());
                break;
            }
            case TFormControlKind::Memo:
                static_cast<Fl_Text_Display*>(w)->buffer()->text(ToolkitText(c.Text, false).c_str());
                break;
            default:
                break;
        }
    }

    void SyncValue(const TFormControl& c, Fl_Widget* w) {
        switch (c.Kind) {
            case TFormControlKind::ComboBox: {
                auto* choice = static_cast<Fl_Choice*>(w);
                // A value outside the items shows no choice.
                const int want = c.Value >= 0 && c.Value < static_cast<int32_t>(c.Items.size()) ? c.Value : -1;
                if (choice->value() != want) choice->value(want);
                break;
            }
            case TFormControlKind::TrackBar: {
                auto* bar = static_cast<Fl_Slider*>(w);
                if (bar->minimum() != c.Min || bar->maximum() != c.Max) bar->bounds(c.Min, c.Max);
                if (bar->value() != c.Value) bar->value(c.Value);
                break;
            }
            case TFormControlKind::ScrollBar: {
                auto* bar = static_cast<Fl_Scrollbar*>(w);
                if (bar->value() != c.Value || bar->minimum() != c.Min || bar->maximum() != c.Max)
                    bar->value(c.Value, 1, c.Min, c.Max - c.Min + 1);
                break;
            }
            case TFormControlKind::CheckBox: {
                auto* check = static_cast<Fl_Check_Button*>(w);
                if (check->value() != (c.Value != 0)) check->value(c.Value != 0);
                break;
            }
            case TFormControlKind::ListBox: {
                auto* list = static_cast<TListBox*>(w);
                const int want = c.Value >= 0 && c.Value < static_cast<int32_t>(c.Items.size()) ? c.Value + 1 : 0;
                if (list->value() != want) want ? list->select(want) : list->deselect();
                break;
            }
            default:
                break;
        }
    }

    // The user did something to a control (null widget: the window's close).
    void Act(int32_t index, Fl_Widget* widget) {
        if (index < 0 || index >= static_cast<int32_t>(Form.Controls.size()) || Form.Closed) return;
        TFormControl& c = Form[index];
        // A button keeps no value; each press is reported as a click.
        if (c.Kind == TFormControlKind::Button) {
            Events.Clicked(*this, index);
        } else if (c.Kind == TFormControlKind::ListBox && widget) {
            auto* list = static_cast<TListBox*>(widget);
            const int32_t value = list->value() - 1;
            if (value != c.Value) {
                c.Value = value;
                Events.Changed(*this, index);
            }
            // A double click on a selected line is reported after the change, unless the change
            // handler closed the form.
            if (list->DoubleClicked && c.Value >= 0 && !Form.Closed) Events.Clicked(*this, index);
        } else if (widget) {
            int32_t value = c.Value;
            switch (c.Kind) {
                case TFormControlKind::ComboBox:
                    value = static_cast<Fl_Choice*>(widget)->value();
                    break;
                case TFormControlKind::TrackBar:
                case TFormControlKind::ScrollBar:
                    value = static_cast<int32_t>(static_cast<Fl_Valuator*>(widget)->value());
                    break;
                case TFormControlKind::CheckBox:
                    value = static_cast<Fl_Check_Button*>(widget)->value();
                    break;
                default:
                    // Other kinds carry no value, so they end here without a sync.
                    return;
            }
            if (value == c.Value) return;
            c.Value = value;
            Events.Changed(*this, index);
        }
        // Reached after a button press, a list action, a value that changed, or the close with a
        // null widget; the sync shows the engine's changes.
        Sync();
    }

    void PageChosen() {
        // The page is found by its group; a choice of the page already active is not reported.
        Fl_Widget* chosen = Tabs->value();
        for (size_t p = 0; p < Pages.size(); ++p) {
            if (Pages[p] != chosen || Form.ActivePage == static_cast<int32_t>(p)) continue;
            Form.ActivePage = static_cast<int32_t>(p);
            Events.PageChanged(*this);
            Sync();
        }
    }

    TConfigForm& Form;
    IFormEvents& Events;
    TFltkConfigForms& Forms;
    TFltkKeyboard Keyboard;  // with this form, or with the one over it
    Fl_Tabs* Tabs = nullptr;
    std::vector<Fl_Group*> Pages;
    // Whether each page is now a child of the tabs; SyncPages compares it with the form's Visible.
    std::vector<bool> ShownPages;
    std::vector<Fl_Widget*> Widgets;  // children of the window or its groups, deleted with them
    std::vector<TLink> Links;
    // The caption last given to each widget, so that Sync sets a label only when the form's
    // caption changes.
    std::vector<std::string> Captions;
    // The revision each control's content was last filled from.
    std::vector<uint32_t> Revisions;
    std::map<Fl_Widget*, std::vector<std::string>> ItemTexts;
    std::map<Fl_Widget*, std::vector<Fl_Menu_Item>> MenuItems;
    std::vector<Fl_Text_Display*> Memos;  // their buffers are ours to delete
};

int TWindow::handle(int event) {
    // Keys come both as keyboard events and as shortcuts: a key the focused widget declines is
    // offered to the window as a shortcut. Combinations with Ctrl, Alt or Meta go to the base
    // window.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
        switch (Fl::event_key()) {
            case FL_Tab:
                Form.MoveFocus(!(Fl::event_state() & FL_SHIFT), Fl::focus());
                return 1;
            case FL_Enter:
            case FL_KP_Enter:
                // A Return nothing takes goes on to the base window's handling.
                if (Form.PressReturn()) return 1;
                break;
            default:
                break;
        }
    }
    return Fl_Double_Window::handle(event);
}

}  // namespace

// Sums Left and Top up the parent chain, and only the outermost control's Page counts. For
// example, a control at 10,5 on a page with PagesLeft 8 and PagesTop 4 is at x 18, y 4+24+5 = 33.
void TFltkConfigForms::Place(const TConfigForm& form, int32_t index, int& x, int& y) {
    const TFormControl& c = form[index];
    if (c.Parent >= 0) {
        Place(form, c.Parent, x, y);
    } else if (c.Page >= 0) {
        x = form.PagesLeft, y = form.PagesTop + kTabHeight;
    } else {
        x = 0, y = 0;
    }
    x += c.Left, y += c.Top;
}

// Faces are numbered from FL_FREE_FONT in order of first use, and a family asked for again gets
// the same number. An empty family is the default face.
int TFltkConfigForms::FaceOf(const std::string& family) {
    if (family.empty()) return FL_HELVETICA;
    auto it = FaceNumbers.find(family);
    if (it != FaceNumbers.end()) return it->second;
    const int number = FL_FREE_FONT + static_cast<int>(FaceNumbers.size());
    // The name is kept because the toolkit keeps the pointer it is given, not a copy. The leading
    // space asks for the plain style in the toolkit's font naming.
    FaceNames.push_back(" " + family);
    Fl::set_font(static_cast<Fl_Font>(number), FaceNames.back().c_str());
    return FaceNumbers[family] = number;
}

bool TFltkConfigForms::ShowModal(TConfigForm& form, IFormEvents& events) {
    // False when there is no display, and nothing is shown. Otherwise the call blocks until the
    // engine closes the form.
    if (!TFltkDialogs::DisplayAvailable()) return false;
    // A cancel asked for before the form opened was meant for another.
    if (Loop) Loop->TakeCancel();
    // The window and all its widgets are deleted when this returns.
    TFormWindow window(form, events, *this);
    window.Run();
    return true;
}
