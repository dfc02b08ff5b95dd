#include "stories/StoryTextPrompt.h"

#include <QCoroSignal>

StoryTextPrompt::~StoryTextPrompt()
{
    // A step still waiting hears a cancel rather than nothing at all.
    if (m_open)
        emit answered(false, QString());
}

QCoro::Task<std::optional<QString>> StoryTextPrompt::promptText(QString title, QString initial)
{
    if (m_open)
        finish(false, QString());
    m_open = true;
    m_title = std::move(title);
    m_initial = std::move(initial);
    // Listening before the view hears of it, so no answer can slip past.
    auto answer = qCoro(this, &StoryTextPrompt::answered);
    emit changed();
    const auto [accepted, text] = co_await std::move(answer);
    if (!accepted)
        co_return std::nullopt;
    co_return text;
}

void StoryTextPrompt::answer(const QString &text)
{
    if (m_open)
        finish(true, text.left(maxTextLength).trimmed());
}

void StoryTextPrompt::cancel()
{
    if (m_open)
        finish(false, QString());
}

void StoryTextPrompt::finish(bool accepted, const QString &text)
{
    m_open = false;
    emit changed();
    emit answered(accepted, text);
}
