// The audition's note-off timers on the event loop: one single-shot timer per id, restarted
// when the id is used again.
#pragma once

#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "app/audition.h"

namespace melodar::app {

class QtAuditionTimers {
 public:
  // Timers that call `note_off` with their id when they run out.
  AuditionTimers Bind(std::function<void(int id)> note_off);

 private:
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace melodar::app
