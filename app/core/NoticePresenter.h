#pragma once

#include <QString>

#include <functional>
#include <optional>

// An action a notice offers (a button with a label).
struct NoticeAction
{
    QString label;
    std::function<void()> run;
};

// Where the workspace's transient notices go. The workspace implements it.
class NoticePresenter
{
public:
    virtual ~NoticePresenter() = default;
    // A notice with an action stays until the user takes it or dismisses it;
    // one without closes after `durationMs`.
    virtual void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) = 0;
};

// How long the workspace's notices last.
namespace NoticeDurations {
inline constexpr int standardMs = 4000;
inline constexpr int afterSettingsMs = 7000; // after sending the user to the settings
inline constexpr int errorWithActionMs = 8000;
} // namespace NoticeDurations
