import QtQuick
import QtWebEngine
import QtWebChannel
import Jukora.Overlay

// The page in a web view with a transparent background. Once a page has
// loaded, the web channel is attached as its host, so that widgets in the
// custom position can be dragged and report back (positionUpdate, the only
// call the channel's object offers the page).
WebEngineView {
    id: web
    property OverlayPreviewPaneModel pane
    // A page has loaded and not been replaced since: scripts meant for it
    // run only then (before, they would meet the blank page or the old one).
    property bool pageReady: false
    backgroundColor: "transparent"
    url: pane ? pane.pageUrl : ""
    webChannel: WebChannel { id: channel }
    onPaneChanged: if (pane) channel.registerObject("preview", pane.channelObject)
    onLoadingChanged: (request) => {
        web.pageReady = request.status === WebEngineView.LoadSucceededStatus
        if (web.pageReady)
            web.runJavaScript(web.pane.hostScript)
    }
    Connections {
        target: web.pane
        function onScriptRequested(script) {
            if (web.pageReady)
                web.runJavaScript(script)
        }
    }
}
