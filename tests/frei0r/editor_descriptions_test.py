"""Kdenlive's and Shotcut's descriptions of the frei0r effect against the
parameters that the built effect reports through frei0r's own functions:
names, types, ranges, defaults and Portrait Scale's choices.

Usage: editor_descriptions_test.py SHADELIFT_SO EDITORS_FOLDER
"""

import ctypes
import re
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

F0R_PARAM_BOOL = 0
F0R_PARAM_DOUBLE = 1


class PluginInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("author", ctypes.c_char_p), ("plugin_type", ctypes.c_int),
                ("color_model", ctypes.c_int), ("frei0r_version", ctypes.c_int), ("major_version", ctypes.c_int),
                ("minor_version", ctypes.c_int), ("num_params", ctypes.c_int), ("explanation", ctypes.c_char_p)]


class ParamInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int), ("explanation", ctypes.c_char_p)]


class Effect:
    """The frei0r effect as a host sees it: its parameters and one instance of it."""

    def __init__(self, path):
        self.library = ctypes.CDLL(path)
        self.library.f0r_construct.restype = ctypes.c_void_p
        self.library.f0r_construct.argtypes = [ctypes.c_uint, ctypes.c_uint]
        for function in (self.library.f0r_get_param_value, self.library.f0r_set_param_value):
            function.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        self.library.f0r_destruct.argtypes = [ctypes.c_void_p]
        assert self.library.f0r_init() == 1
        info = PluginInfo()
        self.library.f0r_get_plugin_info(ctypes.byref(info))
        self.parameters = []
        for index in range(info.num_params):
            param = ParamInfo()
            self.library.f0r_get_param_info(ctypes.byref(param), index)
            self.parameters.append((param.name.decode(), param.type, param.explanation.decode()))
        self.instance = self.library.f0r_construct(64, 48)
        assert self.instance

    def index(self, name):
        return [parameter[0] for parameter in self.parameters].index(name)

    def value(self, name):
        value = ctypes.c_double()
        self.library.f0r_get_param_value(self.instance, ctypes.byref(value), self.index(name))
        return value.value

    def kept(self, name, value):
        """The value that the effect keeps when a host sets `value`; the default is set back after."""
        default = self.value(name)
        self.library.f0r_set_param_value(self.instance, ctypes.byref(ctypes.c_double(value)), self.index(name))
        kept = self.value(name)
        self.library.f0r_set_param_value(self.instance, ctypes.byref(ctypes.c_double(default)), self.index(name))
        return kept


# Portrait Scale's choices, as the effect's explanation names them with their values.
def portrait_scale_choices(effect):
    explanation = effect.parameters[effect.index("Portrait Scale")][2]
    return [(name, float(value)) for name, value in re.findall(r"([a-z-]+) \(([0-9.]+)\)", explanation)]


class Kdenlive:
    """The effect description: each parameter's type, name, default and range or choices."""

    def __init__(self, path):
        root = ElementTree.parse(path).getroot()
        self.tag = root.get("tag")
        self.parameters = []
        for parameter in root.findall("parameter"):
            entry = {"name": parameter.get("name"), "type": parameter.get("type"),
                     "default": float(parameter.get("default"))}
            if entry["type"] == "animated":
                factor = float(parameter.get("factor"))
                entry["range"] = (float(parameter.get("min")) / factor, float(parameter.get("max")) / factor)
            if entry["type"] == "list":
                entry["choices"] = list(zip(parameter.findtext("paramlistdisplay").split(","),
                                            map(float, parameter.get("paramlist").split(";"))))
            self.parameters.append(entry)


class Shotcut:
    """The filter's meta and UI files: the parameters the UI sets, its defaults, sliders and choices."""

    def __init__(self, folder):
        meta = (folder / "meta.qml").read_text()
        self.service = re.search(r"mlt_service:\s*'([^']+)'", meta).group(1)
        self.ui_file = re.search(r"qml:\s*'([^']+)'", meta).group(1)
        ui = (folder / self.ui_file).read_text()
        self.names = dict(re.findall(r"property string param(\w+):\s*'([^']+)'", ui))
        self.defaults = {key: float({"true": 1, "false": 0}.get(value, value))
                         for key, value in re.findall(r"property (?:double|bool) default(\w+):\s*(\S+)", ui)}
        # Each slider's range, shown 0 to 100 for 0 to 1.
        self.sliders = {}
        for key, minimum, maximum, divisor in re.findall(
                r"id: (\w+)Slider\s+minimumValue: (\S+)\s+maximumValue: (\S+)\s+"
                r"onValueChanged: setParameter\(param\w+, value / (\S+)\)", ui):
            self.sliders[key[0].upper() + key[1:]] = (float(minimum) / float(divisor), float(maximum) / float(divisor))
        self.checkboxes = {key[0].upper() + key[1:] for key in re.findall(r"id: (\w+)CheckBox", ui)}
        self.choices = [(text, float(value)) for text, value in
                        re.findall(r"text: qsTr\('([^']+)'\)\s+value: (\S+)", ui)]


class EditorDescriptions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.effect = Effect(sys.argv[1])
        editors = Path(sys.argv[2])
        cls.kdenlive = Kdenlive(editors / "kdenlive" / "frei0r_shadelift.xml")
        cls.shotcut = Shotcut(editors / "shotcut" / "shadelift")

    def test_each_editor_names_the_effect_and_every_parameter_in_order(self):
        names = [parameter[0] for parameter in self.effect.parameters]
        self.assertEqual(self.kdenlive.tag, "frei0r.shadelift")
        self.assertEqual([parameter["name"] for parameter in self.kdenlive.parameters], names)
        self.assertEqual(self.shotcut.service, "frei0r.shadelift")
        self.assertEqual(sorted(self.shotcut.names.values()), sorted(names))

    def test_kdenlive_shows_doubles_as_sliders_or_the_choices_and_booleans_as_checkboxes(self):
        for (name, kind, _), parameter in zip(self.effect.parameters, self.kdenlive.parameters):
            with self.subTest(name):
                self.assertAlmostEqual(parameter["default"], self.effect.value(name))
                if kind == F0R_PARAM_BOOL:
                    self.assertEqual(parameter["type"], "bool")
                elif name == "Portrait Scale":
                    self.assertEqual(parameter["type"], "list")
                    self.assertChoicesAreTheEffects(parameter["choices"])
                else:
                    self.assertEqual(parameter["type"], "animated")
                    self.assertSliderIsTheEffects(name, parameter["range"])

    def test_shotcut_shows_the_same_controls_with_the_effects_defaults(self):
        for name, kind, _ in self.effect.parameters:
            key = next(key for key, value in self.shotcut.names.items() if value == name)
            with self.subTest(name):
                self.assertAlmostEqual(self.shotcut.defaults[key], self.effect.value(name))
                if kind == F0R_PARAM_BOOL:
                    self.assertIn(key, self.shotcut.checkboxes)
                elif name == "Portrait Scale":
                    self.assertChoicesAreTheEffects(self.shotcut.choices)
                else:
                    self.assertSliderIsTheEffects(name, self.shotcut.sliders[key])

    def assertSliderIsTheEffects(self, name, shown):
        # The effect takes the whole of 0 to 1, each end as it is.
        self.assertEqual(shown, (0.0, 1.0))
        self.assertEqual((self.effect.kept(name, 0.0), self.effect.kept(name, 1.0)), shown)

    def assertChoicesAreTheEffects(self, choices):
        expected = portrait_scale_choices(self.effect)
        self.assertEqual(len(expected), 3)
        self.assertEqual([(text.lower(), value) for text, value in choices], expected)
        # Each value is one that the effect keeps as it is, not one it rounds to another choice.
        for _, value in choices:
            self.assertEqual(self.effect.kept("Portrait Scale", value), value)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
