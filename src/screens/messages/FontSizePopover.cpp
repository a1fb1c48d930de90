/*
 * Moves the shared chat text size along a fixed ladder and reports where it stands. The size
 * itself lives in MessageFontSize; a step writes there, and its change signal comes back as
 * fontSizeChanged, which refreshes the bound properties.
 */
#include "FontSizePopover.h"

namespace jukora::messages {

const QList<double> &FontSizePopover::messageSteps()
{
    static const QList<double> steps {11, 12, 13, 14, 15, 16, 17, 18, 20, 22};
    return steps;
}

// Walks from the large end and takes the first strictly smaller step, so a size off the ladder
// works too: 19 gives 18, and 11 gives nothing. The steps must be ascending.
std::optional<double> FontSizePopover::stepDown(double size, const QList<double> &steps)
{
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (*it < size)
            return *it;
    }
    return std::nullopt;
}

std::optional<double> FontSizePopover::stepUp(double size, const QList<double> &steps)
{
    for (double step : steps) {
        if (step > size)
            return step;
    }
    return std::nullopt;
}

FontSizePopover::FontSizePopover(QObject *parent)
    : QObject(parent)
{
    connect(&MessageFontSize::instance(), &MessageFontSize::changed, this, &FontSizePopover::fontSizeChanged);
}

QString FontSizePopover::valueText() const
{
    return QString::asprintf("%.0f pt", fontSize());
}

// Compares with the smallest step, so it agrees with stepDown at the end of the ladder.
bool FontSizePopover::canStepDown() const
{
    const QList<double> &steps = messageSteps();
    return fontSize() > (steps.isEmpty() ? 11 : steps.first());
}

bool FontSizePopover::canStepUp() const
{
    const QList<double> &steps = messageSteps();
    return fontSize() < (steps.isEmpty() ? 22 : steps.last());
}

void FontSizePopover::stepDown()
{
    if (const std::optional<double> next = stepDown(fontSize(), messageSteps()))
        MessageFontSize::instance().setValue(*next);
}

void FontSizePopover::stepUp()
{
    if (const std::optional<double> next = stepUp(fontSize(), messageSteps()))
        MessageFontSize::instance().setValue(*next);
}

} // namespace jukora::messages

#include "moc_FontSizePopover.cpp"
