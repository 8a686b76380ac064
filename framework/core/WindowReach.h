// Keeps a form's window where a user can take hold of it: before it comes back, and once more
// at the re-placement that its coming back causes. The rule itself is Placement.h's.
#pragma once
#include "WindowSystem.h"

class WindowReach {
 public:
  WindowReach(FormWindow& window, WindowSystem& system) noexcept : window_(window), system_(system)
  {
  }

  // Every show and hide of the form goes through here: a window that comes back is first put
  // within reach.
  void Show(ShowCommand command);
  // The system's own handling of a system command; the taskbar's button restores a minimized
  // window with one, which then comes back as a show brings it.
  void SystemCommand(TMessage& message);
  // msg::WindowPosChanged and msg::EnterSizeMove, after the system's own handling.
  void Placed(const TMessage& message);

 private:
  // A window manager may map a window that comes back where it last had it, undoing a move made
  // while it was hidden: the first position change after the show is checked too. The show's own
  // changes come before the show returns and are not that one; a later move by the user or
  // another program stays where it was put.
  enum class AfterShow {
    Settled,   // nothing to check
    Showing,   // inside the show or restore: its own position changes
    Awaiting,  // come back; the next position change is the system's placing of it
  };

  // Moves the window within reach, if it is not, without changing how it shows.
  void Keep();
  // Shows or restores through `change`, checked before and armed after.
  template <typename Change>
  void ComeBack(bool comesBack, Change change);

  FormWindow& window_;
  WindowSystem& system_;
  AfterShow afterShow_ = AfterShow::Settled;
};
