#pragma once

// The HTML of an ad: the guest page snippet, the two overlay cards and the
// two preview pages. Pure functions of their arguments.
//
// Everything that comes from a design reaches the markup made safe: texts and
// the emoji are HTML-escaped, and a colour text that is not exactly #RRGGBB is
// replaced by its field's default (text #FFFFFF, accent #F59E0B, solid
// background #6B21A8). Well-formed designs come out unchanged by this.

#include "model/EventAd.h"

#include <QString>

namespace jukora {

// "&", "<", ">" and the double quote as entities, in that order; an entity
// already in the text is escaped again.
QString htmlEscaped(const QString &text);

// The CSS declaration of a background ("background: …;" or "background-color: …;").
QString cssDeclaration(const AdBackground &background);

// The fragment the guest page shows: a full-screen card or a 48-pixel banner,
// by the ad's display mode.
QString adSnippetHTML(const EventAd &ad, const AdDesign &design);
// The overlay card in the ad's own design.
QString overlayAdCardOriginalHTML(const AdDesign &design);
// The overlay card in the overlay theme's CSS variables.
QString overlayAdCardThemedHTML(const QString &emoji, const QString &headline, const QString &subtext);
// A whole page that previews the ad, with the watermark when the design asks.
QString adPreviewPageHTML(const EventAd &ad, const AdDesign &design);
// A 390 x 844 page: a banner on a mock guest page, or for a full-screen ad
// the preview page itself. `requestsLabel`: the guest page's word for its
// requests (section and tab), in the DJ's interface language.
QString adPhonePreviewHTML(const EventAd &ad, const AdDesign &design,
                           const QString &requestsLabel = QStringLiteral("Wünsche"));

} // namespace jukora
