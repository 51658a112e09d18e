"""What `cmake --install` lays out, and the desktop entry and AppStream file it carries."""

import configparser
import gzip
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = os.environ["TESSELLANE_BUILD_DIR"]
SOURCE_DIR = os.environ["TESSELLANE_SOURCE_DIR"]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


def tool(name):
    found = shutil.which(name)
    if not found:
        raise AssertionError(name + " is missing: run scripts/install-deps.sh")
    return found


class InstallLayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="tessellane-install-")
        # As after a build of the program's target alone: nothing generated for the package yet.
        shutil.rmtree(os.path.join(BUILD_DIR, "packaging"), ignore_errors=True)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
        with open(os.path.join(SOURCE_DIR, "config", "tessellane.json")) as f:
            cls.config = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_program_goes_to_bin(self):
        program = self.path("bin", "tessellane")
        self.assertTrue(os.path.isfile(program) and os.access(program, os.X_OK), program)

    def test_every_png_of_the_icon_set_goes_to_the_folder_of_its_size(self):
        pngs = [name for name in self.config["bundle"]["icon"] if name.endswith(".png")]
        self.assertTrue(pngs)
        installed = set()
        for name in pngs:
            width, height = png_size(os.path.join(SOURCE_DIR, "config", name))
            icon = self.path("share", "icons", "hicolor", "%dx%d" % (width, height), "apps", "tessellane.png")
            self.assertTrue(os.path.isfile(icon), "%s: no %s" % (name, icon))
            self.assertEqual(png_size(icon), (width, height), name)
            installed.add(icon)
        self.assertEqual(len(installed), len(pngs), "two icons of one size")

    def test_the_desktop_entry_is_valid_and_names_the_window_class(self):
        entry = self.path("share", "applications", "tessellane.desktop")
        result = subprocess.run([tool("desktop-file-validate"), entry], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        desktop = parser["Desktop Entry"]
        program = self.config["mainBinaryName"]
        self.assertEqual(desktop["Exec"], program)
        self.assertEqual(desktop["Icon"], "tessellane")
        # The toolkit names the window's class after the program, first letter upper-case.
        self.assertEqual(desktop["StartupWMClass"], program[0].upper() + program[1:])
        self.assertEqual(os.path.basename(entry), program + ".desktop")

    def test_the_metainfo_is_valid_and_its_newest_release_is_this_version(self):
        metainfo = self.path("share", "metainfo", self.config["identifier"] + ".metainfo.xml")
        result = subprocess.run([tool("appstreamcli"), "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("W:", result.stdout)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), self.config["identifier"])
        self.assertEqual(component.find("launchable").text, "tessellane.desktop")
        self.assertTrue(component.findtext("project_license"))
        self.assertTrue(component.find("description").findall("p"))
        newest = component.find("releases").find("release")
        self.assertEqual(newest.get("version"), self.config["version"])

    def test_the_copyright_file_names_the_metainfos_licence_as_the_repository_does(self):
        metainfo = os.path.join(SOURCE_DIR, "packaging", self.config["identifier"] + ".metainfo.xml")
        licence = ElementTree.parse(metainfo).getroot().findtext("project_license")
        with open(self.path("share", "doc", "tessellane", "copyright"), encoding="utf-8") as f:
            paragraphs = [dict(line.split(": ", 1) for line in p.splitlines() if line[:1] not in (" ", ""))
                          for p in f.read().split("\n\n")]
        self.assertEqual(paragraphs[0]["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(paragraphs[1]["Files"], "*")
        self.assertEqual(paragraphs[1]["License"], licence)
        self.assertEqual(paragraphs[2]["License"], licence)  # the licence's own text
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
            self.assertIn(licence, f.read())

    def test_the_changelog_is_of_this_version_and_the_manual_page_is_there(self):
        with gzip.open(self.path("share", "doc", "tessellane", "changelog.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertEqual(first.split(" ")[:2], ["tessellane", "(%s)" % self.config["version"]])
        with open(self.path("share", "doc", "tessellane", "changelog.gz"), "rb") as f:
            header = f.read(10)
        self.assertEqual(header[4:8], b"\0\0\0\0", "a time stamp in the changelog's gzip header")
        with gzip.open(self.path("share", "man", "man1", "tessellane.1.gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH TESSELLANE 1 "), page[:40])
        self.assertIn(self.config["version"], page.splitlines()[0])
        maintainer = self.config["package"]["maintainer"]
        self.assertRegex(maintainer, r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>$")


if __name__ == "__main__":
    unittest.main()
