import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// A day of a month grid and an hour and minute; the owner keeps the value
// (and any earliest moment) and gets every change through picked().
ColumnLayout {
    id: picker

    required property date value
    signal picked(date value)

    property int shownYear: value.getFullYear()
    property int shownMonth: value.getMonth()

    function emit(year, month, day, hour, minute) {
        picker.picked(new Date(year, month, day, hour, minute, 0))
    }

    spacing: 4

    RowLayout {
        Button { text: "‹"; flat: true; onClicked: { if (picker.shownMonth === 0) { picker.shownMonth = 11; picker.shownYear-- } else picker.shownMonth-- } }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: Qt.locale().standaloneMonthName(picker.shownMonth) + " " + picker.shownYear
            color: Theme.primaryText
        }
        Button { text: "›"; flat: true; onClicked: { if (picker.shownMonth === 11) { picker.shownMonth = 0; picker.shownYear++ } else picker.shownMonth++ } }
    }
    // The weekday names in the theme's colour: Qt's own row draws them black
    // whatever the theme.
    DayOfWeekRow {
        objectName: "weekdayNames"
        Layout.fillWidth: true
        locale: Qt.locale()
        delegate: Label {
            required property var model
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: model.shortName
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }
    MonthGrid {
        id: grid
        Layout.fillWidth: true
        month: picker.shownMonth
        year: picker.shownYear
        locale: Qt.locale()
        delegate: Label {
            required property var model
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: model.day
            font.bold: model.day === picker.value.getDate() && model.month === picker.value.getMonth()
                       && model.year === picker.value.getFullYear()
            // Days of the months around in the tertiary text, not faded out:
            // faded, they read at under 3:1.
            color: font.bold ? Theme.link : model.month === grid.month ? Theme.primaryText : Theme.tertiaryText
        }
        onClicked: date => picker.emit(date.getFullYear(), date.getMonth(), date.getDate(),
                                       picker.value.getHours(), picker.value.getMinutes())
    }
    RowLayout {
        spacing: 6
        SpinBox {
            objectName: "hourBox"
            from: 0
            to: 23
            value: picker.value.getHours()
            onValueModified: picker.emit(picker.value.getFullYear(), picker.value.getMonth(), picker.value.getDate(),
                                         value, picker.value.getMinutes())
        }
        Label { text: ":"; color: Theme.primaryText }
        SpinBox {
            objectName: "minuteBox"
            from: 0
            to: 59
            value: picker.value.getMinutes()
            onValueModified: picker.emit(picker.value.getFullYear(), picker.value.getMonth(), picker.value.getDate(),
                                         picker.value.getHours(), value)
        }
    }
}
