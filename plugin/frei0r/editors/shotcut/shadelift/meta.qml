import QtQuick 2.0
import org.shotcut.qml 1.0

// Shotcut's entry for the frei0r effect in its list of video filters.
Metadata {
    type: Metadata.Filter
    name: qsTr("Shadelift")
    keywords: qsTr('portrait retouching skin blemishes spots face', 'search keywords for the Shadelift video filter') + ' shadelift'
    mlt_service: 'frei0r.shadelift'
    objectName: 'shadelift'
    qml: 'ui.qml'
}
