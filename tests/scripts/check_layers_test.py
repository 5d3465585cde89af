#!/usr/bin/env python3
"""The layer check on small source trees: what a library may include follows its links."""

import importlib.util
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py")
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# base <- object <- gui, and object <- data: gui and data do not link each other.
TREE = {
    "base/CMakeLists.txt": "korvandi_library(korvandi_base)\n",
    "base/text.h": "",
    "object/CMakeLists.txt": "korvandi_library(korvandi_object SUBDIRS items)\n"
                             "target_link_libraries(korvandi_object PUBLIC\n    korvandi_base) # korvandi_data\n",
    "object/items/item.h": '#include "base/text.h"\n',
    "data/CMakeLists.txt": "korvandi_library(korvandi_data)\ntarget_link_libraries(korvandi_data PUBLIC korvandi_object)\n",
    "data/sql.h": "",
    "gui/CMakeLists.txt": "korvandi_library(korvandi_gui)\ntarget_link_libraries(korvandi_gui PRIVATE korvandi_object fmt::fmt)\n",
}


class CheckLayers(unittest.TestCase):
    def errors(self, extra):
        with tempfile.TemporaryDirectory() as src:
            for path, text in {**TREE, **extra}.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w") as file:
                    file.write(text)
            errors, _ = check_layers.check(src)
            return [error.replace(src + os.sep, "") for error in errors]

    def test_a_library_includes_what_it_links_directly_or_through_others(self):
        self.assertEqual(self.errors({"gui/view.cpp": '#include "gui/view.h"\n#include "object/items/item.h"\n'
                                                      '#include "base/text.h"\n#include <vector>\n'}), [])

    def test_an_include_of_a_library_not_linked_is_a_compiler_style_error(self):
        self.assertEqual(
            self.errors({"gui/view.cpp": '#include "base/text.h"\n  #  include "data/sql.h"\n',
                         "base/text.cpp": '#include "object/items/item.h"\n'}),
            ['base/text.cpp:1: error: wrong-way include: base may not include "object/items/item.h" of '
             'object/items: korvandi_base does not link korvandi_object',
             'gui/view.cpp:2: error: wrong-way include: gui may not include "data/sql.h" of data: '
             'korvandi_gui does not link korvandi_data'])

    def test_a_file_in_a_folder_of_no_library_fails(self):
        self.assertEqual(self.errors({"gui/extra/panel.cpp": ""}),
                         ["gui/extra/panel.cpp:1: error: gui/extra/panel.cpp lies in no library; give its "
                          "folder a CMakeLists.txt or name it in the SUBDIRS of its parent's library"])

    def test_a_cycle_of_links_fails_at_each_of_its_libraries(self):
        self.assertEqual(self.errors({"base/CMakeLists.txt": "korvandi_library(korvandi_base)\n"
                                                             "target_link_libraries(korvandi_base PUBLIC korvandi_data)\n"}),
                         ["base/CMakeLists.txt:1: error: korvandi_base links itself through korvandi_data",
                          "data/CMakeLists.txt:1: error: korvandi_data links itself through korvandi_object",
                          "object/CMakeLists.txt:1: error: korvandi_object links itself through korvandi_base"])


if __name__ == "__main__":
    sys.exit(unittest.main())
