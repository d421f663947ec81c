#!/usr/bin/python3
"""Reads the resources back out of the executable built from resources/windows/quorvane.rc.in.

Usage: check_resources.py <executable> <icon.ico> <version> <product name>

The version and the product name are the project's (CMakeLists.txt), which every other place of
them comes from too.
"""
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ENGLISH_US = (0x09, 0x01)
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ASM = "{urn:schemas-microsoft-com:asm.v1}"

EXE, ICO, VERSION, PRODUCT = sys.argv[1:5]


def resources(pe):
    """{type: {id: (bytes, (lang, sublang))}} of every resource in the file."""
    out = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for lang in entry.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                out.setdefault(kind.id, {})[entry.id] = (data, (lang.data.lang, lang.data.sublang))
    return out


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG stream's IHDR."""
    assert data.startswith(PNG_SIGNATURE), "not a PNG"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR" and length == 13
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.res = resources(cls.pe)

    def test_only_version_icons_and_manifest_in_english_us(self):
        self.assertEqual(sorted(self.res), [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST])
        for kind, entries in self.res.items():
            for rid, (_, lang) in entries.items():
                self.assertEqual(lang, ENGLISH_US, f"type {kind} id {rid}")

    def test_fixed_version(self):
        self.assertEqual(list(self.res[RT_VERSION]), [1])
        info = self.pe.VS_FIXEDFILEINFO[0]
        # The version with a fourth part 0 in both numeric versions: 0.1.6 is 0.1.6.0.
        major, minor, patch = (int(part) for part in VERSION.split("."))
        numeric = ((major << 16) | minor, patch << 16)
        self.assertEqual((info.FileVersionMS, info.FileVersionLS), numeric)
        self.assertEqual((info.ProductVersionMS, info.ProductVersionLS), numeric)
        self.assertEqual(info.FileFlagsMask, 0x3F)
        self.assertEqual(info.FileFlags, 0)
        self.assertEqual(info.FileOS, 0x40004)  # VOS_NT_WINDOWS32
        self.assertEqual(info.FileType, 0x1)  # VFT_APP

    def test_exactly_five_strings_and_the_translation(self):
        string_infos = [fi for fi in self.pe.FileInfo[0] if fi.Key == b"StringFileInfo"]
        var_infos = [fi for fi in self.pe.FileInfo[0] if fi.Key == b"VarFileInfo"]
        self.assertEqual(len(string_infos), 1)
        tables = string_infos[0].StringTable
        self.assertEqual([t.LangID for t in tables], [b"000004b0"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"CompanyName", b"Kelto"),
            (b"FileDescription", PRODUCT.encode()),
            (b"FileVersion", VERSION.encode()),
            (b"ProductName", PRODUCT.encode()),
            (b"ProductVersion", VERSION.encode()),
        ])
        self.assertEqual(len(var_infos), 1)
        self.assertEqual([v.entry for v in var_infos[0].Var], [{b"Translation": "0x0000 0x04b0"}])

    def test_icon_group_lists_six_png_images_in_order(self):
        self.assertEqual(list(self.res[RT_GROUP_ICON]), [32512])
        group = self.res[RT_GROUP_ICON][32512][0]
        reserved, kind, count = struct.unpack("<HHH", group[:6])
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        self.assertEqual(len(group), 6 + 14 * count)
        with open(ICO, "rb") as f:
            ico = f.read()
        for i, size in enumerate(ICON_SIZES):
            with self.subTest(image=i + 1, size=size):
                w, h, colours, _, planes, bits, length, image_id = struct.unpack(
                    "<BBBBHHIH", group[6 + 14 * i:6 + 14 * (i + 1)])
                self.assertEqual((w or 256, h or 256), (size, size))
                self.assertEqual((colours, planes, bits), (0, 1, 32))
                self.assertEqual(image_id, i + 1)
                image = self.res[RT_ICON][image_id][0]
                self.assertEqual(len(image), length)
                self.assertEqual(png_header(image), (size, size, 8, 6))  # 8-bit RGBA
                # The very image the icon file holds at this place.
                offset, = struct.unpack("<I", ico[6 + 16 * i + 12:6 + 16 * i + 16])
                self.assertEqual(ico[offset:offset + length], image)
        self.assertEqual(sorted(self.res[RT_ICON]), [1, 2, 3, 4, 5, 6])

    def test_manifest_declares_only_common_controls(self):
        self.assertEqual(list(self.res[RT_MANIFEST]), [1])
        root = ET.fromstring(self.res[RT_MANIFEST][1][0])
        self.assertEqual(root.tag, ASM + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        self.assertEqual([c.tag for c in root], [ASM + "dependency"])
        dependent = list(root[0])
        self.assertEqual([c.tag for c in dependent], [ASM + "dependentAssembly"])
        identity = list(dependent[0])
        self.assertEqual([c.tag for c in identity], [ASM + "assemblyIdentity"])
        self.assertEqual(list(identity[0]), [])
        self.assertEqual(identity[0].attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
