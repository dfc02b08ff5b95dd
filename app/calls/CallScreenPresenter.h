#pragma once

#include <QCoroTask>

class ChatCallController;

// Where the workspace shows a call: the window implements it. The page it
// pushes starts the controller and disposes it when it goes away.
class CallScreenPresenter
{
public:
    virtual ~CallScreenPresenter() = default;
    // Pushes the call page over the window and completes once it closed
    // (also when it could not open, or the window went away).
    virtual QCoro::Task<void> presentCallPage(ChatCallController *controller) = 0;
};
