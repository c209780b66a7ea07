import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// The effect's controls: its frei0r parameters by name, sliders shown 0 to 100
// for the frei0r values 0 to 1, Portrait Scale's choices at 0, 0.5 and 1.
Item {
    property string paramSensitivity: 'Sensitivity'
    property string paramWarmth: 'Warmth'
    property string paramPortraitScale: 'Portrait Scale'
    property string paramInputColorspace: 'Input Colorspace'
    property string paramShowMask: 'Show Mask'
    property string paramAllSkin: 'All Skin'
    property double defaultSensitivity: 0.75
    property double defaultWarmth: 0
    property double defaultPortraitScale: 0.5
    property bool defaultInputColorspace: false
    property bool defaultShowMask: false
    property bool defaultAllSkin: false
    property var defaultParameters: [paramSensitivity, paramWarmth, paramPortraitScale, paramInputColorspace, paramShowMask, paramAllSkin]
    property bool blockUpdate: true

    function setControls() {
        blockUpdate = true;
        sensitivitySlider.value = filter.getDouble(paramSensitivity) * 100;
        warmthSlider.value = filter.getDouble(paramWarmth) * 100;
        var scale = filter.getDouble(paramPortraitScale);
        portraitScaleCombo.currentIndex = scale < 1 / 3 ? 0 : scale < 2 / 3 ? 1 : 2;
        inputColorspaceCheckBox.checked = filter.getDouble(paramInputColorspace) >= 0.5;
        showMaskCheckBox.checked = filter.getDouble(paramShowMask) >= 0.5;
        allSkinCheckBox.checked = filter.getDouble(paramAllSkin) >= 0.5;
        blockUpdate = false;
    }

    function setParameter(name, value) {
        if (!blockUpdate)
            filter.set(name, value);
    }

    width: 350
    height: 210
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set(paramSensitivity, defaultSensitivity);
            filter.set(paramWarmth, defaultWarmth);
            filter.set(paramPortraitScale, defaultPortraitScale);
            filter.set(paramInputColorspace, defaultInputColorspace ? 1 : 0);
            filter.set(paramShowMask, defaultShowMask ? 1 : 0);
            filter.set(paramAllSkin, defaultAllSkin ? 1 : 0);
            filter.savePreset(defaultParameters);
        }
        setControls();
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            Layout.columnSpan: 2
            parameters: defaultParameters
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Sensitivity')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: sensitivitySlider

            minimumValue: 0
            maximumValue: 100
            onValueChanged: setParameter(paramSensitivity, value / 100)
        }

        Shotcut.UndoButton {
            onClicked: sensitivitySlider.value = defaultSensitivity * 100
        }

        Label {
            text: qsTr('Warmth')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: warmthSlider

            minimumValue: 0
            maximumValue: 100
            onValueChanged: setParameter(paramWarmth, value / 100)
        }

        Shotcut.UndoButton {
            onClicked: warmthSlider.value = defaultWarmth * 100
        }

        Label {
            text: qsTr('Portrait Scale')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: portraitScaleCombo

            implicitWidth: 180
            textRole: 'text'
            onActivated: setParameter(paramPortraitScale, portraitScaleModel.get(currentIndex).value)

            model: ListModel {
                id: portraitScaleModel

                ListElement {
                    text: qsTr('Close-up')
                    value: 0
                }

                ListElement {
                    text: qsTr('Half-length')
                    value: 0.5
                }

                ListElement {
                    text: qsTr('Full-length')
                    value: 1
                }
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                filter.set(paramPortraitScale, defaultPortraitScale);
                setControls();
            }
        }

        Item {
            width: 1
        }

        CheckBox {
            id: inputColorspaceCheckBox

            text: qsTr('Log Input Colorspace')
            onCheckedChanged: setParameter(paramInputColorspace, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: inputColorspaceCheckBox.checked = defaultInputColorspace
        }

        Item {
            width: 1
        }

        CheckBox {
            id: showMaskCheckBox

            text: qsTr('Show Mask')
            onCheckedChanged: setParameter(paramShowMask, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: showMaskCheckBox.checked = defaultShowMask
        }

        Item {
            width: 1
        }

        CheckBox {
            id: allSkinCheckBox

            text: qsTr('All Skin')
            onCheckedChanged: setParameter(paramAllSkin, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: allSkinCheckBox.checked = defaultAllSkin
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        target: filter
    }
}
