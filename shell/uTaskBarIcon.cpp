/*
 * Keeps a tray icon and the window's taskbar button in step with a mode from 0 to 3 and with the
 * window's minimized state. The constructor routes the icon's callbacks to this object, and the
 * destructor clears them. Idle dispatches icon events and, while the timer is on, calls
 * Owner.Iconic every kPollInterval ms, passing each change to PerformColumn. FollowIcon is the
 * only caller of SetTaskbarButton. It hides the button only while ShowMainForm is false and the
 * icon is shown and confirmed, so an unconfirmed icon never costs the window its button.
 */
#include "shell/uTaskBarIcon.h"

#include "foundation/ShiftJis.h"
#include "platform/Clock.h"

TTaskTray::TTaskTray(ITaskbarWindow& owner, std::unique_ptr<ITrayIcon> icon, bool withTimer, IClock& clock,
                     const std::string& title)
    : Owner(owner), Clock(clock), Title(title), TrayIcon(icon ? std::move(icon) : std::make_unique<TNullTrayIcon>()) {
    TrayIcon->OnActivate = [this] { IconClicked(); };
    TrayIcon->OnMenu = [this](size_t item) { MenuChosen(item); };
    TrayIcon->OnAreaCreated = [this] { AreaCreated(); };
    TimerEnabled = withTimer;
    // The first poll comes one interval after construction.
    NextPoll = Clock.NowMs() + kPollInterval;
}

TTaskTray::~TTaskTray() {
    // The icon is removed while the callbacks are still set; clearing them afterwards keeps the
    // icon from calling into this object once it is destroyed.
    TimerEnabled = false;
    RemoveIcon();
    TrayIcon->OnActivate = nullptr;
    TrayIcon->OnMenu = nullptr;
    TrayIcon->OnAreaCreated = nullptr;
}

// The title is cut after the last whole character that fits in kTipLength bytes, so a two-byte
// character that would cross the limit is dropped entirely.
std::string TTaskTray::TipOf(const std::string& title) {
    size_t end = 0;
    while (end < title.size()) {
        const size_t n = ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(title[end])) ? 2 : 1;
        if (end + n > kTipLength) break;
        end += n;
    }
    return title.substr(0, std::min(end, title.size()));
}

void TTaskTray::SetMode(int32_t mode) {
    // Values outside 0 to 3, and the current mode, are ignored; a new mode is applied as if the
    // window were not minimized.
    if (mode == Mode || mode < 0 || mode > 3) return;
    Mode = static_cast<uint8_t>(mode);
    PerformColumn(false);
}

// Mode 0 never shows the icon and mode 1 always does. Mode 2 always shows it and also hides the
// button when minimized. Mode 3 shows the icon, and hides the button, only while the window is
// minimized.
void TTaskTray::PerformColumn(bool minimized) {
    switch (Mode) {
        case 0:
            if (!minimized) ShowTaskbarButton();
            RemoveIcon();
            break;
        case 1:
            if (!minimized) ShowTaskbarButton();
            AddIcon();
            break;
        case 2:
            if (!minimized) ShowTaskbarButton();
            AddIcon();
            if (minimized) HideTaskbarButton();
            break;
        case 3:
            if (minimized) {
                AddIcon();
                HideTaskbarButton();
            } else {
                ShowTaskbarButton();
                RemoveIcon();
            }
            break;
        default:
            break;
    }
}

void TTaskTray::Idle() {
    TrayIcon->Dispatch();
    FollowIcon();
    // Polling stops a poll from starting again while OnMinimize is running.
    if (!TimerEnabled || Polling) return;
    const int64_t now = Clock.NowMs();
    if (now < NextPoll) return;
    // The next poll is counted from now, so missed intervals are not made up.
    NextPoll = now + kPollInterval;
    Poll();
}

void TTaskTray::AddIcon() {
    if (IconShown) return;
    std::vector<std::string> menu;
    if (PopupMenu)
        for (const TPopupMenu::TItem& item : PopupMenu->Items)
            menu.push_back(item.Caption);
    TrayIcon->Add(TipOf(Title), Icon, menu);
    IconShown = true;
    FollowIcon();
}

void TTaskTray::RemoveIcon() {
    if (!IconShown) return;
    TrayIcon->Remove();
    IconShown = false;
    FollowIcon();
}

void TTaskTray::HideTaskbarButton() {
    ShowMainForm = false;
    FollowIcon();
}

void TTaskTray::ShowTaskbarButton() {
    if (ShowMainForm) return;
    ShowMainForm = true;
    FollowIcon();
}

void TTaskTray::FollowIcon() {
    const bool hide = !ShowMainForm && IconShown && TrayIcon->Confirmed();
    if (hide == ButtonHidden) return;
    ButtonHidden = hide;
    Owner.SetTaskbarButton(!hide);
}

void TTaskTray::Poll() {
    Polling = true;
    const bool minimized = Owner.Iconic();
    if (minimized != WasMinimized) {
        if (OnMinimize) OnMinimize(minimized);
        PerformColumn(minimized);
        // WasMinimized is updated only after the handlers have run.
        WasMinimized = minimized;
    }
    Polling = false;
}

void TTaskTray::IconClicked() {
    ShowTaskbarButton();
    Owner.Restore();
}

void TTaskTray::MenuChosen(size_t item) {
    // A menu item that is out of range, or has no handler, is ignored.
    if (PopupMenu && item < PopupMenu->Items.size() && PopupMenu->Items[item].OnClick) PopupMenu->Items[item].OnClick();
}

void TTaskTray::AreaCreated() {
    // Only an icon that was up comes back: the area's return does not put one up in a mode or a
    // state that shows none.
    if (!IconShown) return;
    // Clearing IconShown lets AddIcon's guard pass, so the icon is added again to the new area.
    IconShown = false;
    AddIcon();
}
