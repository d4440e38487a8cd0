#include "tarvo/backend/backend_reference_timer.h"

#include "tarvo/backend/backend_message.h"

namespace tarvo {

// A channel that takes no more messages is going away with the frontend:
// there is no one left to tell.
void BackendReferenceTimer::start() {
  (void)channel_->send(BackendMessage::encode(ReferenceTimerStartMessage()));
}

void BackendReferenceTimer::stop() {
  (void)channel_->send(BackendMessage::encode(ReferenceTimerStopMessage()));
}

}  // namespace tarvo
