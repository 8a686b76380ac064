// Keeps a form's window where a user can take hold of it.
#include "WindowReach.h"

#include <vector>

#include "Placement.h"

template <typename Change>
void WindowReach::ComeBack(bool comesBack, Change change)
{
  if (comesBack)
    Keep();
  afterShow_ = AfterShow::Showing;
  change();
  // Only now: the position changes made inside `change` are the show's own.
  afterShow_ = comesBack ? AfterShow::Awaiting : AfterShow::Settled;
}

void WindowReach::Show(ShowCommand command)
{
  ComeBack(command != ShowCommand::Hide && !window_.Visible(), [&] { window_.Show(command); });
}

void WindowReach::SystemCommand(TMessage& message)
{
  const bool restores = (message.WParam & 0xFFF0) == sc::Restore && window_.Place().Minimized;
  ComeBack(restores, [&] { window_.DefaultHandler(message); });
}

void WindowReach::Placed(const TMessage& message)
{
  if (afterShow_ != AfterShow::Awaiting)
    return;
  afterShow_ = AfterShow::Settled;
  // Where the user or another program takes the window, it stays.
  if (message.Msg == msg::EnterSizeMove || window_.SentByAnotherThread())
    return;
  if (window_.Visible())
    Keep();
}

void WindowReach::Keep()
{
  const std::vector<TRect> workAreas = system_.WorkAreas();
  const ReachablePlace reachable = PlaceWithinReach(window_.Place(), workAreas);
  if (reachable.Moves)
    window_.Move(reachable.Normal, reachable.Maximize ? &reachable.MaximizeIn : nullptr);
}
