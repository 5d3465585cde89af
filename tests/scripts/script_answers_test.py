#!/usr/bin/env python3
"""Which native objects answer declared script interfaces (korvandi_bindgen --answers), on a small
declaration set in a temporary folder.

Usage: script_answers_test.py <korvandi_bindgen>
"""

import os
import subprocess
import sys
import tempfile
import unittest

BINDGEN = None

# IBase <- IList, IBase <- IItem <- IFileItem <- IStreamItem; IOdd's native interface has another name;
# IWrapped is declared over two lines.
DECLARATIONS = """type
  IFileItem = interface(IUnknown) ['{00000000-0000-0000-0000-000000000004}'];
  IBase = interface(IUnknown) ['{00000000-0000-0000-0000-000000000001}']
    Procedure Touch;
  end;
  IList = interface(IBase) ['{00000000-0000-0000-0000-000000000002}']
  end;
  IItem = interface(IBase) ['{00000000-0000-0000-0000-000000000003}']
  end;
  IFileItem = interface(IItem) ['{00000000-0000-0000-0000-000000000004}']
  end;
  IStreamItem = interface(IFileItem) ['{00000000-0000-0000-0000-000000000005}']
  end;
  IOdd = interface(IUnknown) ['{00000000-0000-0000-0000-000000000006}']
  end;
  IScriptOnly = interface(IUnknown) ['{00000000-0000-0000-0000-000000000007}']
  end;
  IWrapped = interface(IList)
    ['{00000000-0000-0000-0000-000000000008}']
  end;
"""
LINES = DECLARATIONS.count("\n")

# An import that the file's adapters answer beside their own interfaces.
IMPORTED = """type
  IMarker = interface(IUnknown) ['{00000000-0000-0000-0000-0000000000A1}']
  end;
  IShared = interface(IUnknown) ['{00000000-0000-0000-0000-0000000000A2}']
  end;
"""

HEADERS = {
    "core/base.h": "class IBase : public virtual IInterface {\nclass IList : public virtual IBase {\n"
                   "class IFileItem;\nstruct IOddNative {\nclass IWrapped : public virtual IList {\n",
    "playout/items.h": "class IItem : public virtual IBase {\nclass IFileItem : public virtual IItem {\n"
                       "class IStreamItem final : public virtual IFileItem {\nclass IShared {\n",
    "remote/remote.h": "class IRemoteOnly {\n",
}

MAP = """# a comment
place core core/
place playout core/ playout/
adapter IBase TBaseAdapter core
adapter IItem TItemAdapter playout
native IOdd IOddNative
none IScriptOnly
"""


class ScriptAnswers(unittest.TestCase):
    def run_generator(self, declarations=DECLARATIONS, map_text=MAP, imports=False, headers=None):
        """The generator's exit status, its messages with the folder left out, and the header it wrote."""
        with tempfile.TemporaryDirectory() as folder:
            files = {"Test.pas": declarations, "Test.map": map_text, "Imported.pas": IMPORTED,
                     **{os.path.join("src", p): t for p, t in {**HEADERS, **(headers or {})}.items()}}
            for path, text in files.items():
                os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(folder, path), "w") as file:
                    file.write(text)
            run = subprocess.run([BINDGEN, "--answers", "Test.pas", "Test.map", "src", "Answers.h", "Test"] +
                                 (["Imported.pas:Imported"] if imports else []),
                                 cwd=folder, capture_output=True, text=True)
            output = os.path.join(folder, "Answers.h")
            written = None
            if os.path.exists(output):
                with open(output) as file:
                    written = file.read()
            return run.returncode, run.stderr.strip().splitlines(), written

    def test_each_place_tests_derived_interfaces_first_with_the_adapter_of_the_nearest_ancestor(self):
        status, errors, header = self.run_generator()
        self.assertEqual((status, errors), (0, []))
        t = "::korvandi::bindings::Test"
        # IWrapped, declared over two lines, is answered like any other.
        self.assertIn("#define KORVANDI_CORE_ANSWERS(X) \\\n"
                      f"    X({t}, IWrapped, IWrapped, TBaseAdapter) \\\n"
                      f"    X({t}, IList, IList, TBaseAdapter) \\\n"
                      f"    X({t}, IBase, IBase, TBaseAdapter) \\\n"
                      f"    X({t}, IOdd, IOddNative, TScriptCoreObject)\n", header)
        # The forward declaration of IFileItem declares nothing: its completion counts.
        self.assertIn("#define KORVANDI_PLAYOUT_ANSWERS(X) \\\n"
                      f"    X({t}, IStreamItem, IStreamItem, TItemAdapter) \\\n"
                      f"    X({t}, IFileItem, IFileItem, TItemAdapter) \\\n"
                      f"    X({t}, IItem, IItem, TItemAdapter)\n", header)
        self.assertIn("#define KORVANDI_CORE_ANSWERS_OF_TScriptCoreObject(X) \\\n"
                      f"    X({t}, IOdd, IOddNative, TScriptCoreObject)\n", header)
        self.assertNotIn("IScriptOnly", header)

    def test_an_interface_goes_to_the_place_the_map_puts_it_in_with_its_descendants(self):
        status, errors, header = self.run_generator(map_text=MAP + "in playout IBase\n")
        self.assertEqual((status, errors), (0, []))
        self.assertIn("#define KORVANDI_CORE_ANSWERS(X) \\\n"
                      "    X(::korvandi::bindings::Test, IOdd, IOddNative, TScriptCoreObject)\n", header)
        self.assertIn("    X(::korvandi::bindings::Test, IItem, IItem, TItemAdapter) \\\n"
                      "    X(::korvandi::bindings::Test, IBase, IBase, TBaseAdapter)\n", header)

    def test_an_adapter_answers_interfaces_of_the_file_and_its_imports_beside_its_own(self):
        status, errors, header = self.run_generator(
            map_text=MAP + "also TItemAdapter IShared IMarker\nnative IMarker void\n", imports=True)
        self.assertEqual((status, errors), (0, []))
        # Only an adapter's own interfaces pick it; those beside them come last in its list.
        self.assertNotIn("IShared", header.split("#define KORVANDI_PLAYOUT_ANSWERS_OF_TItemAdapter")[0])
        self.assertIn("#define KORVANDI_PLAYOUT_ANSWERS_OF_TItemAdapter(X) \\\n"
                      "    X(::korvandi::bindings::Test, IStreamItem, IStreamItem, TItemAdapter) \\\n"
                      "    X(::korvandi::bindings::Test, IFileItem, IFileItem, TItemAdapter) \\\n"
                      "    X(::korvandi::bindings::Test, IItem, IItem, TItemAdapter) \\\n"
                      "    X(::korvandi::bindings::Imported, IShared, IShared, TItemAdapter) \\\n"
                      "    X(::korvandi::bindings::Imported, IMarker, void, TItemAdapter)\n", header)

    def test_an_object_that_would_lose_an_interface_of_its_place_stops_the_build(self):
        # The object has IStreamItem, which picks TItemAdapter, and IOddNative through a base of
        # its own; its bases go over several lines. The class in the comment is no class.
        objects = {"playout/objects.h": "#pragma once\n\n// class TNothing : public IStreamItem, public IOddNative {\n"
                                        "template <class T> class TOddBase : public IOddNative, public T {\n"
                                        "};\n"
                                        "class TObject final : public TOddBase<IBase>,\n"
                                        "                      public virtual IStreamItem {\n"}
        odd = DECLARATIONS.splitlines().index("  IOdd = interface(IUnknown) ['{00000000-0000-0000-0000-000000000006}']") + 1
        status, errors, header = self.run_generator(map_text=MAP + "in playout IOdd\n", headers=objects)
        self.assertEqual((status, header), (1, None))
        self.assertEqual(errors, [f"Test.pas:{odd}: error: TObject (playout/objects.h:6) has IOddNative, but the adapter "
                                  "TItemAdapter that its IStreamItem picks does not answer IOdd: give them one adapter, "
                                  "or name IOdd beside the adapter's own (also)"])
        # Answered beside the adapter's own, or in a place that is a table, nothing is lost.
        for entry in ["also TItemAdapter IOdd\n", "table playout\n"]:
            with self.subTest(entry):
                status, errors, header = self.run_generator(map_text=MAP + "in playout IOdd\n" + entry, headers=objects)
                self.assertEqual((status, errors), (0, []))
        # The class's own place does not answer IOdd: nothing to lose there.
        self.assertEqual(self.run_generator(headers=objects)[:2], (0, []))

    def test_what_cannot_be_read_or_nothing_answers_and_entries_that_name_nothing_stop_the_build(self):
        cases = [
            ("a declaration that does not parse, over two lines",
             DECLARATIONS + "  IBroken = interface(IBase)\n    ('{00000000-0000-0000-0000-000000000009}')\n  end;\n",
             MAP, [f"Test.pas:{LINES + 2}:5: error: 'end' expected but '(' found"]),
            ("an ancestor that is not declared before",
             DECLARATIONS + "  ILate = interface(INowhere) ['{00000000-0000-0000-0000-000000000009}']\n  end;\n",
             MAP, [f"Test.pas:{LINES + 1}:3: error: The ancestor 'inowhere' is not declared before"]),
            ("a declared interface with neither a native interface nor an entry",
             DECLARATIONS + "  INew = interface(IBase)\n    ['{00000000-0000-0000-0000-000000000009}']\n  end;\n",
             MAP,
             [f"Test.pas:{LINES + 1}: error: INew has no native interface of its name under src and no entry in "
              "Test.map: name its native interface (native) or say that none answers it (none)"]),
            ("a native interface that no place may include",
             DECLARATIONS + "  IRemoteOnly = interface(IUnknown) ['{00000000-0000-0000-0000-000000000009}']\n  end;\n",
             MAP,
             [f"Test.pas:{LINES + 1}: error: the native interface IRemoteOnly of IRemoteOnly lies in "
              "remote/remote.h, which no place of Test.map may include: say that none answers it here (none)"]),
            ("entries for interfaces not declared, and names that no header or place has",
             DECLARATIONS,
             MAP.replace("native IOdd IOddNative", "native IOdd IOddRenamed") +
             "adapter IGone TGone core\nnative IGone IBase\nin playout IGone\nnone IScriptOnly IGoneToo\n"
             "adapter IList TListAdapter nowhere\nin nowhere IList\nalso TNobody IBase\nalso TItemAdapter IElsewhere\n"
             "table nowhere\n",
             ["Test.map:6: error: IOdd is answered by IOddRenamed, which no header under src defines",
              "Test.map:8: error: an adapter for IGone, which Test.pas does not declare",
              "Test.map:9: error: a native name for IGone, which Test.pas does not declare nor any of its imports",
              "Test.map:10: error: a place for IGone, which Test.pas does not declare",
              "Test.map:11: error: no native object for IGoneToo, which Test.pas does not declare",
              "Test.map:12: error: the adapter TListAdapter of IList is of the place nowhere, which no place line "
              "names",
              "Test.map:13: error: IList is placed in nowhere, which no place line names",
              "Test.map:14: error: the adapter TNobody answers none of the interfaces of Test.pas here",
              "Test.map:15: error: an interface beside others, IElsewhere, which Test.pas does not declare nor any "
              "of its imports",
              "Test.map:16: error: a table of the place nowhere, which no place line names"]),
            ("a line that is no entry", DECLARATIONS, MAP + "adapter IList\n",
             ["Test.map:8: error: not an entry: adapter IList"]),
        ]
        for what, declarations, map_text, expected in cases:
            with self.subTest(what):
                status, errors, header = self.run_generator(declarations, map_text)
                self.assertEqual((status, header), (1, None))
                self.assertEqual(errors, expected)


if __name__ == "__main__":
    BINDGEN = os.path.abspath(sys.argv.pop(1))
    sys.exit(unittest.main())
