#!/usr/bin/env python3
"""The layering check on small trees made in a temporary folder: each kind of include that
breaks the order is reported at its file and line, and what the order allows is not."""

import os
import sys
import tempfile
import unittest

# Read from the source tree, which is left without a cache of compiled modules.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layering  # noqa: E402

# The files every tree has besides the case's own.
BASE = {
    "platform/Bitmap.h": "#pragma once\n",
    "reports/u_Pass.h": "#pragma once\n",
    "charts/u_ChartDraw.h": "#pragma once\n",
    "app/QtPlatform.h": "#pragma once\n#include <QImage>\n",
    "tests/Helper.h": "#pragma once\n",
    "README.md": "",
}

# (file, its text, the report expected for it; None when the include is allowed)
CASES = [
    ("reports/u_Sun.cpp", '#include "../platform/Bitmap.h"\n', None),
    ("reports/u_Sun.cpp", '#include "u_Pass.h"\n', None),
    ("reports/u_Sun.cpp", '#include "platform/Bitmap.h"\n', None),
    ("reports/sub/u_Deep.h", '#include "../u_Pass.h"\n', None),
    ("reports/u_Sun.cpp", "#include <vector>\n#include <png.h>\n", None),
    ("charts/u_ChartDraw.cpp", "#include <cairo-svg.h>\n", None),
    ("app/frm_Main.cpp", '#include "../charts/u_ChartDraw.h"\n#include <QWidget>\n', None),
    ("platform/Bitmap.cpp", '#include "Bitmap.h"\n\n#include "../reports/u_Pass.h"\n',
     'platform/Bitmap.cpp:3: #include "../reports/u_Pass.h": reports/, above platform/'),
    ("platform/Bitmap.cpp", '#  include "reports/u_Pass.h"\n',
     'platform/Bitmap.cpp:1: #include "reports/u_Pass.h": reports/, above platform/'),
    ("tools/u_Tools.h", "#include <reports/u_Pass.h>\n",
     "tools/u_Tools.h:1: #include <reports/u_Pass.h>: reports/, above tools/"),
    ("reports/sub/u_Deep.h", '#include "../../app/QtPlatform.h"\n',
     'reports/sub/u_Deep.h:1: #include "../../app/QtPlatform.h": app/, above reports/'),
    ("output/u_Json.cpp", '#include "../tests/Helper.h"\n',
     'output/u_Json.cpp:1: #include "../tests/Helper.h": the folder tests/, which is not in '
     "the order of folders"),
    ("almanac/u_Model.h", '#include "../generated/Table.h"\n',
     'almanac/u_Model.h:1: #include "../generated/Table.h": the folder generated/, which is '
     "not in the order of folders"),
    ("options/u_Options.cpp", '#include "../README.md"\n',
     'options/u_Options.cpp:1: #include "../README.md": a file at the top of the tree, which '
     "is not in the order of folders"),
    ("options/u_Options.cpp", '#include "../../outside.h"\n',
     'options/u_Options.cpp:1: #include "../../outside.h": a file outside the source tree'),
    ("cli/u_Cli.cpp", "#include <QString>\n",
     "cli/u_Cli.cpp:1: #include <QString>: a toolkit header in cli/, outside app/"),
    ("reports/u_Sun.h", "#include <QtCore/qglobal.h>\n",
     "reports/u_Sun.h:1: #include <QtCore/qglobal.h>: a toolkit header in reports/, outside app/"),
    ("tools/u_Tools.h", "#include <qtwidgetsglobal.h>\n",
     "tools/u_Tools.h:1: #include <qtwidgetsglobal.h>: a toolkit header in tools/, outside app/"),
    ("cli/u_Cli.cpp", '#include "QWidget"\n',
     'cli/u_Cli.cpp:1: #include "QWidget": a toolkit header in cli/, outside app/'),
    ("batch/u_Batch.cpp", "#include <cairo/cairo.h>\n",
     "batch/u_Batch.cpp:1: #include <cairo/cairo.h>: a Cairo header in batch/, outside charts/"),
    ("cli/lumitra.cpp", "#include <cairo.h>\n",
     "cli/lumitra.cpp:1: #include <cairo.h>: a Cairo header in cli/, outside charts/"),
]


def make_tree(root, files):
    for folder in layering.ORDER:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


class Layering(unittest.TestCase):
    def test_each_case(self):
        for path, text, expected in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**BASE, path: text})
                found, _, _ = layering.violations(root)
                self.assertEqual(found, [expected] if expected else [])

    def test_exit_status_and_listing(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, BASE)
            self.assertEqual(layering.main(["layering.py", root]), 0)
            make_tree(root, {"platform/Bitmap.cpp": '#include "../app/QtPlatform.h"\n'})
            self.assertEqual(layering.main(["layering.py", root]), 1)

    def test_a_folder_of_the_order_that_is_missing(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, BASE)
            os.rmdir(os.path.join(root, "batch"))
            found, _, _ = layering.violations(root)
            self.assertEqual(found, ["batch/: a folder of the order that is not in the tree"])


if __name__ == "__main__":
    unittest.main()
