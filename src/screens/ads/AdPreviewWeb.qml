import QtQuick
import QtWebEngine

// The phone page in a web view on a transparent background, loaded anew for
// each new text.
WebEngineView {
    id: web
    property string html
    backgroundColor: "transparent"
    onHtmlChanged: loadHtml(html)
    Component.onCompleted: loadHtml(html)
}
