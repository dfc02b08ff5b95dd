#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The fixed neutral tones of the workspace's views, one set per brightness.
// Only the brand colour comes from the palette.
struct NeutralTones
{
    QColor backdrop; // the window around the frame
    QColor canvas; // the frame and its panels
    QColor field; // fields and chips
    QColor border; // borders and dividers
    QColor title; // titles and body text
    QColor muted; // secondary text and icons
    QColor online; // presence and "on"

    static const NeutralTones &of(bool dark);
};

// The tones of the theme in force, for the views (singleton Tones).
class TonesProvider : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Tones)
    QML_SINGLETON

    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY changed)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor title READ title NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor online READ online NOTIFY changed)

public:
    static TonesProvider *create(QQmlEngine *, QJSEngine *) { return new TonesProvider; }

    QColor backdrop() const { return tones().backdrop; }
    QColor canvas() const { return tones().canvas; }
    QColor field() const { return tones().field; }
    QColor border() const { return tones().border; }
    QColor title() const { return tones().title; }
    QColor muted() const { return tones().muted; }
    QColor online() const { return tones().online; }

signals:
    void changed();

private:
    TonesProvider();
    const NeutralTones &tones() const;
};
