#pragma once

#include <functional>

// The operating system's camera and microphone authorisation, as the host's
// permissions channel sees it.
enum class MediaType { Camera, Microphone };

// The system's authorisation status values. A backend may report a value
// outside this list; the channel answers "unsupported" for it.
namespace AuthorizationStatus {
inline constexpr int NotDetermined = 0;
inline constexpr int Restricted = 1;
inline constexpr int Denied = 2;
inline constexpr int Authorized = 3;
} // namespace AuthorizationStatus

class PermissionBackend
{
public:
    virtual ~PermissionBackend() = default;

    // The current authorisation status of the media type (never prompts).
    virtual int authorizationStatus(MediaType type) = 0;

    // Asks the user (the system prompt). The completion receives the decision
    // once, possibly on another thread.
    virtual void requestAccess(MediaType type, std::function<void(bool granted)> completion) = 0;

    // Opens and closes the first camera once after access was granted, so the
    // system registers the application as a camera user. Nothing for the
    // microphone. Reports nothing.
    virtual void primeMediaAccessIfNeeded(MediaType type) = 0;
};

// The desktop's own backend. This desktop has no per-application camera and
// microphone authorisation: both read as authorised, and a granted camera
// request opens and closes the first camera once, when there is one.
class SystemPermissionBackend : public PermissionBackend
{
public:
    int authorizationStatus(MediaType type) override;
    void requestAccess(MediaType type, std::function<void(bool granted)> completion) override;
    void primeMediaAccessIfNeeded(MediaType type) override;
};
