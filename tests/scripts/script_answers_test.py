#!/usr/bin/env python3
"""Which native objects answer declared script interfaces, on a small declaration set."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "generate-script-answers.py")

# IBase <- IList, IBase <- IItem <- IFileItem <- IStreamItem; IOdd's native interface has another name.
DECLARATIONS = """type
  IItem = interface(IUnknown) ['{00000000-0000-0000-0000-000000000003}'];

type
  IBase = interface(IUnknown) ['{00000000-0000-0000-0000-000000000001}']
    Procedure Touch;
  end;
  IList = interface(IBase) ['{00000000-0000-0000-0000-000000000002}']
  end;
  IStreamItem = interface(IFileItem) ['{00000000-0000-0000-0000-000000000005}']
  end;
  IItem = interface(IBase) ['{00000000-0000-0000-0000-000000000003}']
  end;
  IFileItem = interface(IItem) ['{00000000-0000-0000-0000-000000000004}']
  end;
  IOdd = interface(IUnknown) ['{00000000-0000-0000-0000-000000000006}']
  end;
  IScriptOnly = interface(IUnknown) ['{00000000-0000-0000-0000-000000000007}']
  end;
"""

HEADERS = {
    "core/base.h": "class IBase : public virtual IInterface {\nclass IList : public virtual IBase {\n"
                   "class IFileItem;\nstruct IOddNative {\n",
    "playout/items.h": "class IItem : public virtual IBase {\nclass IFileItem : public virtual IItem {\n"
                       "class IStreamItem final : public virtual IFileItem {\n",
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
    def run_generator(self, declarations=DECLARATIONS, map_text=MAP, headers=None):
        """The generator's exit status, its messages with the folder left out, and the header it wrote."""
        with tempfile.TemporaryDirectory() as folder:
            for path, text in {"Test.pas": declarations, "Test.map": map_text,
                               **{os.path.join("src", p): t for p, t in (headers or HEADERS).items()}}.items():
                os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(folder, path), "w") as file:
                    file.write(text)
            run = subprocess.run([sys.executable, SCRIPT, "Test.pas", "Test.map", "src", "out/Answers.h"],
                                 cwd=folder, capture_output=True, text=True)
            output = os.path.join(folder, "out", "Answers.h")
            written = open(output).read() if os.path.exists(output) else None
            return run.returncode, run.stderr.strip().splitlines(), written

    def test_each_place_tests_derived_interfaces_first_with_the_adapter_of_the_nearest_ancestor(self):
        status, errors, header = self.run_generator()
        self.assertEqual((status, errors), (0, []))
        self.assertIn("#define KORVANDI_CORE_ANSWERS(X) \\\n"
                      "    X(IList, IList, TBaseAdapter) \\\n"
                      "    X(IBase, IBase, TBaseAdapter) \\\n"
                      "    X(IOdd, IOddNative, TScriptCoreObject)\n", header)
        # IStreamItem is declared before its ancestors; the forward declaration of IItem declares nothing.
        self.assertIn("#define KORVANDI_PLAYOUT_ANSWERS(X) \\\n"
                      "    X(IStreamItem, IStreamItem, TItemAdapter) \\\n"
                      "    X(IFileItem, IFileItem, TItemAdapter) \\\n"
                      "    X(IItem, IItem, TItemAdapter)\n", header)
        self.assertIn("#define KORVANDI_CORE_ANSWERS_OF_TScriptCoreObject(X) \\\n"
                      "    X(IOdd, IOddNative, TScriptCoreObject)\n", header)
        self.assertNotIn("IScriptOnly", header)

    def test_an_interface_goes_to_the_place_the_map_puts_it_in_with_its_descendants(self):
        status, errors, header = self.run_generator(map_text=MAP + "in playout IBase\n")
        self.assertEqual((status, errors), (0, []))
        self.assertIn("#define KORVANDI_CORE_ANSWERS(X) \\\n    X(IOdd, IOddNative, TScriptCoreObject)\n", header)
        self.assertIn("    X(IList, IList, TBaseAdapter) \\\n", header)
        self.assertIn("    X(IItem, IItem, TItemAdapter) \\\n    X(IBase, IBase, TBaseAdapter)\n", header)

    def test_what_nothing_answers_and_entries_that_name_nothing_stop_the_build(self):
        cases = [
            ("a declared interface with neither a native interface nor an entry",
             DECLARATIONS + "  INew = interface(IBase) ['{00000000-0000-0000-0000-000000000008}']\n  end;\n", MAP,
             ["Test.pas:20: error: INew has no native interface of its name under src and no entry in Test.map: "
              "name its native interface (native) or say that none answers it (none)"]),
            ("a native interface that no place may include",
             DECLARATIONS + "  IRemoteOnly = interface(IUnknown) ['{00000000-0000-0000-0000-000000000009}']\n",
             MAP,
             ["Test.pas:20: error: the native interface IRemoteOnly of IRemoteOnly lies in remote/remote.h, which "
              "no place of Test.map may include: say that none answers it here (none)"]),
            ("a forward declaration of an interface nothing else declares",
             DECLARATIONS + "  IGone = interface(IUnknown) ['{00000000-0000-0000-0000-00000000000A}'];\n",
             MAP + "none IGone\n",
             ["Test.map:8: error: no native object for IGone, which Test.pas does not declare"]),
            ("entries for interfaces not declared, and a native name no header defines",
             DECLARATIONS,
             MAP.replace("native IOdd IOddNative", "native IOdd IOddRenamed") +
             "adapter IGone TGone core\nnative IGone IBase\nin playout IGone\nnone IScriptOnly IGoneToo\n"
             "adapter IList TListAdapter nowhere\nin nowhere IList\n",
             ["Test.map:6: error: IOdd is answered by IOddRenamed, which no header under src defines",
              "Test.map:8: error: an adapter for IGone, which Test.pas does not declare",
              "Test.map:9: error: a native name for IGone, which Test.pas does not declare",
              "Test.map:10: error: a place for IGone, which Test.pas does not declare",
              "Test.map:11: error: no native object for IGoneToo, which Test.pas does not declare",
              "Test.map:12: error: the adapter TListAdapter of IList is of the place nowhere, which no place line "
              "names",
              "Test.map:13: error: IList is placed in nowhere, which no place line names"]),
            ("interfaces that inherit from one another",
             DECLARATIONS + "  ICycleA = interface(ICycleB) ['{00000000-0000-0000-0000-00000000000B}']\n"
                            "  ICycleB = interface(ICycleA) ['{00000000-0000-0000-0000-00000000000C}']\n",
             MAP + "none ICycleA ICycleB\n",
             ["Test.pas:20: error: ICycleA inherits from itself", "Test.pas:21: error: ICycleB inherits from itself"]),
            ("a line that is no entry", DECLARATIONS, MAP + "adapter IList\n",
             ["Test.map:8: error: not an entry: adapter IList"]),
        ]
        for what, declarations, map_text, expected in cases:
            with self.subTest(what):
                status, errors, header = self.run_generator(declarations, map_text)
                self.assertEqual((status != 0, header), (True, None))
                self.assertEqual(errors, expected)


if __name__ == "__main__":
    sys.exit(unittest.main())
