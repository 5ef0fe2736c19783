// Dialogs and message boxes of the application.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DialogStack.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/app/MainWindow.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"

#include <cstdio>

namespace Kivo {

// ---------------------------------------------------------------- dialogs

Dialog* KivoAppBase::MakeDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                const std::string& footer, int buttonMode)
{
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* KivoAppBase::OpenDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                const std::string& footer, int buttonMode)
{
    // Any dialog already under this id is closed first and handed to deferred deletion.
    CloseDialog(id);
    Dialog* d = MakeDialog(id, modal, header, lines, footer, buttonMode);
    if (d)
        RegisterDialog(id, d);
    return d;
}

Dialog* KivoAppBase::FindDialog(int id)
{
    return mDialogs->Find(id);
}

void KivoAppBase::RegisterDialog(Dialog* dialog)
{
    if (dialog)
        RegisterDialog(dialog->id, dialog);
}

void KivoAppBase::RegisterDialog(int id, Dialog* dialog)
{
    if (!dialog)
        return;
    // The same dialog registered again under its id is taken out, never handed to deletion.
    if (FindDialog(id) == dialog)
        CloseDialog(id, true, false);
    else
        CloseDialog(id);
    DialogStack::PlaceOnScreen(dialog, mWidth, mHeight);
    // OnModalDialogOpened runs only when Add returns true; CloseDialog calls OnModalDialogClosed
    // for a modal dialog.
    if (mDialogs->Add(id, dialog))
        OnModalDialogOpened();
}

bool KivoAppBase::CloseDialog(Dialog* dialog)
{
    return dialog && CloseDialog(dialog->id);
}

bool KivoAppBase::CloseDialog(int id)
{
    return CloseDialog(id, true, true);
}

bool KivoAppBase::CloseDialog(int id, bool removeWidget, bool deleteWidget)
{
    // Deletion implies removal from the widgets; an id that is not registered returns false.
    Dialog* d = mDialogs->Remove(id, removeWidget || deleteWidget);
    if (!d)
        return false;
    if (d->IsModalDialog()) {
        OnModalDialogClosed();
        mDialogs->EndModal(d);
    }
    if (deleteWidget)
        DeleteWidgetLater(d);
    return true;
}

int KivoAppBase::CountDialogs()
{
    return mDialogs->Count();
}

// ---------------------------------------------------------------- message boxes

void KivoAppBase::BeginSystemPopup()
{
    // The flag is set and cleared only when not physically windowed, so the two calls stay paired.
    if (!mWindow->IsPhysWindowed())
        mSystemPopupShowing = true;
}

void KivoAppBase::EndSystemPopup()
{
    if (!mWindow->IsPhysWindowed())
        mSystemPopupShowing = false;
    ResetFrameTiming();
    ClearKeyStates();
    // Buttons still counted as held once the box is gone are released, and the main window's mouse
    // capture is dropped.
    if (mWidgetManager && mWidgetManager->physicalButtons != 0) {
        mWidgetManager->ReleaseHeldButtons();
        if (plat::Window* main = GetMainWindow())
            main->SetCapture(false);
    }
}

int KivoAppBase::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return ShowMessageBoxIn(text, plat::TextIn::CodePage, caption, flags);
}

namespace {

// The screensaver's log is kept in the code page, as the game's own texts are.
std::string InCodePage(const std::string& text, plat::TextIn textIn)
{
    // UTF-8 text is converted; code-page text is kept as it is.
    return textIn == plat::TextIn::Utf8 ? plat::Utf8ToCodePage(text) : text;
}

} // namespace

int KivoAppBase::ShowMessageBoxIn(const std::string& text, plat::TextIn textIn, const std::string& caption,
                                  unsigned flags)
{
    if (mScreensaverMode) {
        AppendScreensaverErrorLog(InCodePage(text, textIn));
        // In screensaver mode no box is shown, and 1 is returned as the answer.
        return 1;
    }
    BeginSystemPopup();
    int answer = plat::ShowMessage(caption, text, flags, textIn);
    EndSystemPopup();
    return answer;
}

void KivoAppBase::Report(const std::string& text)
{
    if (mScreensaverMode) {
        std::fprintf(stderr, "%s\n", text.c_str());
        AppendScreensaverErrorLog(InCodePage(text, plat::TextIn::Utf8));
        return;
    }
    // On standard error whatever comes of the box, and once: the sink says it there.
    BeginSystemPopup();
    plat::ShowAndSayMessage("Message", text, 0, plat::TextIn::Utf8);
    EndSystemPopup();
}

void KivoAppBase::ReportNotSaved(const NotSavedReports::Refusal& refusal)
{
    mNotSaved.Refused(refusal);
}

void KivoAppBase::NoteSaved(const std::string& where)
{
    mNotSaved.Kept(where);
}

int KivoAppBase::ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags)
{
    return ShowMessageBox(WideToNarrow(text), WideToNarrow(caption), flags);
}

void KivoAppBase::ShowErrorPopup(const std::string& text)
{
    ShowErrorPopupIn(text, plat::TextIn::CodePage);
}

void KivoAppBase::ShowUtf8ErrorPopup(const std::string& text)
{
    ShowErrorPopupIn(text, plat::TextIn::Utf8);
}

void KivoAppBase::ShowErrorPopupIn(const std::string& text, plat::TextIn textIn)
{
    if (!IsMainThread()) {
        // Boxes belong to the main thread; it shows this at its next pass.
        ScopedLock lock(mPendingLock);
        // Only the first pending text is kept; later texts are dropped until the main thread
        // clears it.
        if (mPendingFatalText.empty()) {
            mPendingFatalText = text;
            mPendingFatalTextIn = textIn;
        }
        return;
    }
    if (mScreensaverMode) {
        AppendScreensaverErrorLog(InCodePage(text, textIn));
        return;
    }
    BeginSystemPopup();
    // During shutdown the box is skipped, but the popup begin and end still run.
    if (!mShutdown)
        plat::ShowMessage(GetTextProperty("FATAL_ERROR", "FATAL ERROR"), text, MB_OK | MB_ICONERROR, textIn);
    EndSystemPopup();
}

void KivoAppBase::ShowErrorPopup(const std::u16string& text)
{
    ShowErrorPopup(WideToNarrow(text));
}

void KivoAppBase::DeleteWidgetLater(Widget* widget)
{
    // The deletion is tagged with the pump depth current at the time of the request.
    mSafeDeleteList.emplace_back(mFrameClock->PumpDepth(), widget);
}

void KivoAppBase::FlushDeletedWidgets()
{
    for (auto it = mSafeDeleteList.begin(); it != mSafeDeleteList.end();) {
        // A widget is deleted only once the pump depth is back at or below its tag: one asked for
        // at depth 2 stays while the depth is 3 and is deleted at depth 2 or 1. It is erased from
        // the list before it is deleted.
        if (it->first >= mFrameClock->PumpDepth()) {
            Widget* w = it->second;
            it = mSafeDeleteList.erase(it);
            delete w;
        } else {
            ++it;
        }
    }
}

} // namespace Kivo
