#include "sent_message_wait.h"
#include "detach_wait.h"

void WaitStepDispatchingSentMessages() {
    // Wakes for a message sent to this thread (or after 1 ms); PeekMessage
    // with PM_QS_SENDMESSAGE runs the sent ones and leaves the queue alone.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

bool ProcessEnding() { return CurrentDetach() == DetachKind::ProcessExit; }

bool ReplyingToSentMessage() {
    // Only SendMessage's sender waits (not a notify or a callback message),
    // and no longer once the message was replied to.
    const DWORD how = InSendMessageEx(nullptr);
    return (how & ISMEX_SEND) != 0 && (how & ISMEX_REPLIED) == 0;
}
