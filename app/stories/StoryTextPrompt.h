#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// The composer's one-line text prompt: a title, a field that starts with the
// given text (at most 500 characters), "Close" and "Add". The answer is the
// field's text trimmed; nothing when closed. Tests script it.
class StoryTextPrompter
{
public:
    virtual ~StoryTextPrompter() = default;
    virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString initial) = 0;
};

// The prompt as the composer's view shows it: the view binds to `open`,
// `title` and `initialText` and answers with answer() or cancel(). Asking
// again while a prompt is open cancels the open one first.
class StoryTextPrompt : public QObject, public StoryTextPrompter
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story composer.")

    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString initialText READ initialText NOTIFY changed)
    // The answer's length limit.
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    static constexpr int maxTextLength = 500;

    using QObject::QObject;
    ~StoryTextPrompt() override;

    bool isOpen() const { return m_open; }
    const QString &title() const { return m_title; }
    const QString &initialText() const { return m_initial; }
    int maxLength() const { return maxTextLength; }

    QCoro::Task<std::optional<QString>> promptText(QString title, QString initial) override;

    // "Add": the text trimmed (cut to the limit).
    Q_INVOKABLE void answer(const QString &text);
    // "Close", Escape or the prompt going away.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void answered(bool accepted, const QString &text);

private:
    void finish(bool accepted, const QString &text);

    bool m_open = false;
    QString m_title;
    QString m_initial;
};
