#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// A short emoji text with a picker beside it. The owner binds `emoji` both
// ways and listens to changeReported, which fires after every change of the
// text and once more after each pick.
class EmojiField : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EmojiFieldModel)
    /// The emoji text; any text may be typed.
    Q_PROPERTY(QString emoji READ emoji WRITE setEmoji NOTIFY emojiChanged)
    /// The picker popover is open.
    Q_PROPERTY(bool showPicker READ showPicker WRITE setShowPicker NOTIFY showPickerChanged)

public:
    explicit EmojiField(QObject *parent = nullptr);

    QString emoji() const { return m_emoji; }
    bool showPicker() const { return m_showPicker; }
    void setEmoji(const QString &value);
    void setShowPicker(bool value);

    Q_INVOKABLE void togglePicker() { setShowPicker(!m_showPicker); }
    // The picker chose an entry: replaces the whole text and closes the picker.
    Q_INVOKABLE void pick(const QString &entry);

Q_SIGNALS:
    void emojiChanged();
    void showPickerChanged();
    // The owner's change callback.
    void changeReported();

private:
    QString m_emoji;
    bool m_showPicker = false;
};

} // namespace jukora::ui
