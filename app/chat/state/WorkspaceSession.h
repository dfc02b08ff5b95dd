#pragma once

#include <QString>

#include <functional>

// The session the workspace runs for: the signed-in member's token and user
// id, read anew each time ("" when there is no session). The session
// controller's owner implements it and tells the workspace when the session
// changed (HomeShellState::sessionChanged).
class WorkspaceSession
{
public:
    virtual ~WorkspaceSession() = default;
    virtual QString sessionToken() const = 0;
    virtual QString currentUserId() const = 0;
    // The member's user name and picture address ("" when unknown).
    virtual QString currentUserName() const { return QString(); }
    virtual QString currentUserPicture() const { return QString(); }
};

// A session read through two functions (the program passes readers of the
// session controller; tests pass their own values).
class FunctionWorkspaceSession : public WorkspaceSession
{
public:
    FunctionWorkspaceSession(std::function<QString()> token, std::function<QString()> userId)
        : m_token(std::move(token)), m_userId(std::move(userId))
    { }
    QString sessionToken() const override { return m_token ? m_token() : QString(); }
    QString currentUserId() const override { return m_userId ? m_userId() : QString(); }

private:
    std::function<QString()> m_token;
    std::function<QString()> m_userId;
};
