/*
 * Edits the look of a contest by reading and replacing the design held by the detail view. A pick
 * goes through write, which copies the design, changes one field and hands it back; the detail
 * then signals the change, and the editor relays that signal so QML reads the values again. The
 * background mode is the editor's own state, so appeared must bring it in line with the design.
 */
#include "ContestDesignEditorView.h"

#include "model/HexColor.h"

namespace jukora::contests {

ContestDesignEditorView::ContestDesignEditorView(QObject *parent)
    : QObject(parent)
{
}

void ContestDesignEditorView::setDetail(ContestDetailView *detail)
{
    if (m_detail == detail)
        return;
    // Without this the former detail would go on triggering designChanged here.
    if (m_detail)
        disconnect(m_detail, nullptr, this, nullptr);
    m_detail = detail;
    if (detail)
        connect(detail, &ContestDetailView::designChanged, this, &ContestDesignEditorView::designChanged);
    Q_EMIT designChanged();
}

// Without a detail the getters show the values of a default design.
ContestDesign ContestDesignEditorView::design() const
{
    return m_detail ? m_detail->design() : ContestDesign();
}

// The change runs before this returns, so callers may capture their arguments by reference. Going
// through setDesign, not editing in place, is what makes the detail emit its signal, and an
// unchanged design emits none.
void ContestDesignEditorView::write(const std::function<void(ContestDesign &)> &change)
{
    if (!m_detail)
        return;
    ContestDesign next = m_detail->design();
    change(next);
    m_detail->setDesign(next);
}

QString ContestDesignEditorView::selectedGradient() const
{
    const AdBackground bg = design().backgroundStyle;
    return bg.kind() == AdBackground::Kind::gradient ? toWire(bg.gradientPreset()) : QString();
}

QString ContestDesignEditorView::solidColor() const
{
    const AdBackground bg = design().backgroundStyle;
    return bg.kind() == AdBackground::Kind::solidColor ? bg.color() : QString::fromLatin1(kDefaultSolidColor);
}

QString ContestDesignEditorView::fontPreset() const
{
    return toWire(design().fontPreset);
}

QString ContestDesignEditorView::textColor() const
{
    return design().textColor;
}

QString ContestDesignEditorView::accentColor() const
{
    return design().accentColor;
}

// Only the shown controls follow here; the design itself is not written.
void ContestDesignEditorView::appeared()
{
    const BgMode mode = bgModeOf(design().backgroundStyle);
    if (mode == m_bgMode)
        return;
    m_bgMode = mode;
    Q_EMIT bgModeChanged();
}

// Picking the current mode again does nothing, so the chosen gradient or colour survives a second
// click on the same segment.
void ContestDesignEditorView::pickMode(int mode)
{
    if (mode < 0 || mode >= int(kAllBgModes.size()) || mode == int(m_bgMode))
        return;
    // Stored before the write, because the lambda below reads m_bgMode to choose the starting
    // background.
    m_bgMode = kAllBgModes[mode];
    Q_EMIT bgModeChanged();
    write([this](ContestDesign &d) { d.backgroundStyle = startingBackground(m_bgMode); });
}

void ContestDesignEditorView::pickGradient(const QString &preset)
{
    // Left unset until fromWire succeeds; an unknown preset name returns before the value is read.
    AdGradientPreset value;
    if (!fromWire(preset, value))
        return;
    write([value](ContestDesign &d) { d.backgroundStyle = AdBackground::gradient(value); });
}

void ContestDesignEditorView::pickSolidColor(const QColor &color)
{
    write([&color](ContestDesign &d) { d.backgroundStyle = AdBackground::solidColor(hexStringFromColor(color)); });
}

void ContestDesignEditorView::pickFont(const QString &preset)
{
    AdFontPreset value;
    if (!fromWire(preset, value))
        return;
    write([value](ContestDesign &d) { d.fontPreset = value; });
}

void ContestDesignEditorView::pickTextColor(const QColor &color)
{
    write([&color](ContestDesign &d) { d.textColor = hexStringFromColor(color); });
}

void ContestDesignEditorView::pickAccentColor(const QColor &color)
{
    write([&color](ContestDesign &d) { d.accentColor = hexStringFromColor(color); });
}

} // namespace jukora::contests

#include "moc_ContestDesignEditorView.cpp"
