// The car physics editor: its fields over a model read from a fixture file, the reader's limits,
// the backups, and the save's line-keeping rewrite of the physics data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "game/frontend/feoptions.h"
#include "game/general/gamemain.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/sys/plsys.h"
#include "tests/gsfmodel/gsfixture.h"

namespace {

// Builds one STRUT block with its WHEEL block nested inside. pos and label are pasted in as
// written; eol ends each line, so a caller can choose LF or CR LF. brake, engine, steer and slot
// become the wheel's four index lines; the other values are the same for each strut.
std::string strut(const char* pos, const char* label, int brake, int engine, int steer, int slot, const char* eol) {
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line(std::string("   STRUT ") + pos);
  line("      ORIENTATION 0 0");
  line("      LENGTH 0.55");
  line("      MINLEN 0.25");
  // The trailing comment is there so a save that changes the stiffness can be checked for keeping
  // the text after the number.
  line("      STIFFNESS 40000   ; spring rate");
  line("      DAMPING 3500");
  line("      MAXFORCE 40000");
  line(std::string("      ATT_LABEL ") + label);
  line("      WHEEL");
  line("         BRAKE_INDEX " + std::to_string(brake));
  line("         ENGINE_INDEX " + std::to_string(engine));
  line("         STEERING_INDEX " + std::to_string(steer));
  line("         MODEL_INDEX " + std::to_string(slot));
  line("         RADIUS 0.32");
  line("         WHEEL_FRICTION 1.0");
  line("         SKID_THRESHOLD -4.0");
  line("         SLIP_THRESHOLD 5.0");
  line("         SLIDE_THRESHOLD 4.0");
  line("         SKID_FRICTION 0.80");
  line("         SLIP_FRICTION 0.85");
  line("         SLIDE_FRICTION 0.80");
  line("         STEER_FACTOR 8");
  line("   ENDSTRUT");
  return t;
}

// Comments, blank lines, CR LF and LF lines, two engines, two models; the player's engine has 10
// curve points and 8 gears and no FRICTION line.
std::string fixture() {
  std::string t =
      "; physics data for the editor's tests\r\n"
      "MAX_ENGINES 2\r\n"
      "\r\n"
      "ENGINE KITEV6\r\n"
      "   THROTTLE_INDEX 1\r\n"
      "   COFG 0.0 0.40 1.10\r\n"
      "   TORQUE_CURVE 10 0.50 0.60 0.70 0.80 0.90 1.00 0.95 0.90 0.85 0.80\r\n"
      "   MAX_TORQUE 14\r\n"
      "   IDLE_REVS 900\r\n"
      "   MAX_REVS 7200\r\n"
      "   GEAR_RATIOS 8 -3.4 3.3 2.2 1.6 1.2 0.95 0.8 0.7   ; reverse, then seven\r\n"
      "   FINAL_DRIVE 4.10\r\n"
      "   CLUTCH_BITE_MIN 0.10\r\n"
      "   CLUTCH_BITE_MAX 0.60\r\n"
      "ENDENGINE\r\n"
      "\n"
      "ENGINE OXV4\n"
      "   TORQUE_CURVE 3 0.8 1.0 0.9\n"
      "   IDLE_REVS 800\n"
      "   MAX_REVS 6000\n"
      "   GEAR_RATIOS 3 -3 3 2\n"
      "ENDENGINE\n"
      "MODEL OTHER\n"
      "   MASS 800\n"
      "   INERTIA 900 950 300\n"
      "   ENGINE_TYPE OXV4\n";
  // OTHER's strut ends its lines in LF while KITE's struts use CR LF, so a rewrite that settled on
  // one ending would show up in the byte comparisons.
  t += strut("0 0.45 0", "W", 1, 1, 1, 0, "\n");
  t += "ENDMODEL\n"
       "; the player's car\r\n"
       "MODEL KITE\r\n"
       "   MASS 1000              ; total mass\r\n"
       "   INERTIA 1500 1600 450\r\n"
       "   C_OF_G 0.0 0.35 0.05\r\n"
       "   ENGINE_TYPE KITEV6\r\n";
  // The order of these four matters to the tests: FRONTLEFT is the strut selected on opening, and
  // one SelectStrut moves on to FRONTRIGHT, whose MODEL_INDEX is 1.
  t += strut("-0.75 0.45 1.30", "FRONTLEFT", 1, 1, 1, 0, "\r\n");
  t += strut("0.75 0.45 1.30", "FRONTRIGHT", 1, 1, 1, 1, "\r\n");
  t += strut("-0.75 0.45 -1.30", "REARLEFT", 2, 1, 0, 2, "\r\n");
  t += strut("0.75 0.45 -1.30", "REARRIGHT", 2, 1, 0, 3, "\r\n");
  t += "ENDMODEL\r\n; end\r\n";
  return t;
}

// Reads in binary, so CR LF comes back unchanged. A file that can't be opened gives an empty
// string, which then fails the caller's comparison instead of throwing.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each line keeps its own terminator, so a changed line ending counts as a changed line: "a\r\nb"
// gives "a\r\n" and "b". A last line without a newline is kept, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// Takes the game's backslash form of a name, turns it into a key and returns the path on disk
// where a save puts that file.
std::string overlayFile(const char* name) {
  char key[QVFS_MAXNAME];
  EXPECT_TRUE(qvfsMakeKey(name, key));
  return qvfsOverlayFilePath(key);
}

// A snapshot of the edited definitions, to compare with what a reload gives.
struct SNAPSHOT {
  GSENGINEDEF engine;
  float mass;
  VEC3 inertia, cofg;
  std::vector<GSSTRUTDEF> struts;
  std::vector<GSWHEELDEF> wheels;
};
// Copies the definitions by value, so the numbers outlive gsFreeDefinitions. The next and wheel
// pointers inside the copied struts do not, and must not be followed after that call. The engine
// name must be a loaded one, since the result is dereferenced directly.
SNAPSHOT snapshot(const char* model, const char* engine) {
  SNAPSHOT s{};
  GSMODELDEF* d = gsFindModelDef(model);
  EXPECT_NE(d, nullptr);
  if (!d) return s;
  s.engine = *gsFindEngine(engine);
  s.mass = d->phys.mass;
  s.inertia = d->phys.inertia;
  s.cofg = d->phys.cofg;
  for (GSSTRUTDEF* st = d->phys.struts; st; st = st->next) {
    s.struts.push_back(*st);
    // A strut without a wheel still adds a zeroed entry, so that wheels[i] belongs to struts[i].
    s.wheels.push_back(st->wheel ? *st->wheel : GSWHEELDEF{});
  }
  return s;
}

// Floats are compared exactly because the saved digits must read back as the very same float; only
// the direction gets a tolerance. The torque curve is compared over its whole array, including
// entries past curvePoints.
void expectSame(const SNAPSHOT& a, const SNAPSHOT& b) {
  EXPECT_EQ(memcmp(a.engine.torqueCurve, b.engine.torqueCurve, sizeof a.engine.torqueCurve), 0);
  EXPECT_EQ(a.engine.curvePoints, b.engine.curvePoints);
  EXPECT_EQ(a.engine.idleRevs, b.engine.idleRevs);
  EXPECT_EQ(a.engine.maxRevs, b.engine.maxRevs);
  EXPECT_EQ(a.engine.curveScale, b.engine.curveScale);
  EXPECT_EQ(a.engine.gearCount, b.engine.gearCount);
  for (int i = 0; i < a.engine.gearCount; ++i) EXPECT_EQ(a.engine.gearRatios[i], b.engine.gearRatios[i]) << i;
  EXPECT_EQ(a.engine.friction, b.engine.friction);
  EXPECT_EQ(a.engine.throttleIndex, b.engine.throttleIndex);
  EXPECT_EQ(a.mass, b.mass);
  EXPECT_EQ(a.inertia.y, b.inertia.y);
  EXPECT_EQ(a.cofg.z, b.cofg.z);
  // Fatal, because the loop below indexes both snapshots by the first one's count.
  ASSERT_EQ(a.struts.size(), b.struts.size());
  for (size_t i = 0; i < a.struts.size(); ++i) {
    const GSSTRUTDEF &x = a.struts[i], &y = b.struts[i];
    EXPECT_EQ(x.position.x, y.position.x) << i;
    EXPECT_EQ(x.stiffness, y.stiffness) << i;
    EXPECT_EQ(x.length, y.length) << i;
    EXPECT_EQ(x.angles[0], y.angles[0]) << i;
    EXPECT_NEAR(x.direction.x, y.direction.x, 1e-6f) << i;
    EXPECT_EQ(a.wheels[i].radius, b.wheels[i].radius) << i;
    EXPECT_EQ(a.wheels[i].modelIndex, b.wheels[i].modelIndex) << i;
    EXPECT_EQ(a.wheels[i].brakeIndex, b.wheels[i].brakeIndex) << i;
  }
}

class Editor : public testing::Test {
 protected:
  // The overlay is this process's own: the saves must not reach other tests' reads.
  void SetUp() override {
    xdg_ = testing::TempDir() + "feedit_xdg_" + std::to_string(getpid());
    // Set before load, which already asks for overlay paths and deletes files there.
    setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    load(fixture());
  }
  void TearDown() override {
    feEditSetModel(nullptr, nullptr);
    feEditDropBackups();
    if (model_) gsDestroyModel(model_);
    if (window_) guiDestroyGadgets(window_);
    qvgRegistryFree();
    std::error_code ec;
    // One test takes write permission away from this folder, so it is given back here. The
    // error_code overloads keep a failed clean-up from throwing out of TearDown.
    std::filesystem::permissions(dataDir_ + "/scripts", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(xdg_, ec);
  }

  // Starts over with the given text as the data folder's model.txt. SetUp calls it with the
  // standard fixture, and a test may call it again with its own text: the old model and backups go
  // first, while the registry and window are kept.
  void load(const std::string& text) {
    if (model_) gsDestroyModel(model_);
    model_ = nullptr;
    feEditSetModel(nullptr, nullptr);
    feEditDropBackups();
    dataDir_ = gsWriteDataDir({{"scripts/model.txt", text}, {"scripts/tyrdat.dat", gsTyreText()}});
    original_ = text;
    std::error_code ec;
    // A model.txt in the overlay is read in place of the data folder's, so a copy left there would
    // hide the new text from gsInitModels.
    std::filesystem::remove(overlayFile("scripts\\model.txt"), ec);
    std::filesystem::remove(overlayFile("scripts\\modelold.old"), ec);
    gsInitModels();
    model_ = gsCreateModel("KITE");
    ASSERT_NE(model_, nullptr);
    feEditSetModel(model_, "KITE");
    if (!qvgRegistryCount()) {
      qvgRegistryCreate(200);
      feRegisterEditorButtons();
      feRegisterOptionScreens();
    }
    if (!window_) window_ = guiAllocGadget(nullptr, GUI_WINDOW);
  }

  // Finds the named gadget in the window or makes it on first use, so later calls with the same
  // name work on the same field.
  GINPUT* field(const char* name) {
    gadget* g = guiFindGadget(window_, name);
    if (!g) {
      g = guiAllocGadget(window_, GUI_INPUT);
      g->name = name;
      guiCast<GINPUT>(g)->bufferSize = 40;
    }
    return guiCast<GINPUT>(g);
  }

  // Types text into a field and calls its function, as the field's enter key does.
  std::string type(const char* function, const char* name, const char* text, const char* data = "") {
    GINPUT* in = field(name);
    // data tells functions that serve several fields which element is meant: "SECOND" with
    // AddTorqueCurve is torqueCurve[1]. The returned buffer is what the field shows after the
    // call, which for a refused value is the old one.
    in->dataString = data;
    guiInputSetText(in, text);
    QVGFUNC f = qvgFindFunction(function);
    EXPECT_NE(f, nullptr) << function;
    if (f) f(in);
    return in->buffer;
  }

  std::string saved() { return readFile(overlayFile("scripts\\model.txt")); }

  // Owned by the fixture. A test that destroys it must also set it to null, or TearDown destroys
  // it a second time.
  GSMODEL* model_ = nullptr;
  gadget* window_ = nullptr;
  std::string dataDir_, original_, xdg_;
};

TEST_F(Editor, SaveWithoutEditsKeepsTheFileAndCopiesIt) {
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  EXPECT_EQ(saved(), original_);
  EXPECT_EQ(readFile(overlayFile("scripts\\modelold.old")), original_);
}

// Typed values: what is stored, what the field shows, and what the reader's limits refuse.
TEST_F(Editor, FieldsStoreRoundAndRefuse) {
  GSENGINEDEF* e = gsFindEngine("KITEV6");
  GSPHYSDEF* body = &gsFindModelDef("KITE")->phys;
  // The first strut is selected after opening, so the wheel and strut fields below act on this
  // wheel and its strut.
  GSWHEELDEF* wheel = body->struts->wheel;
  struct Case {
    const char* function;
    const char* gadget;
    const char* data;
    const char* text;
    const char* shows;
  };
  // The cases run in order on one model, so a stored value stays for those after it. Halves round
  // to the even number: 12.5 gives 12 and 13.5 gives 14. A refused entry shows the old value
  // again, such as a minimum length of 0.6, which exceeds the strut's length of 0.55.
  const Case cases[] = {
      {"AddIdleRevs", "IDLE_REVS_VAL", "", "12.5", "12"},
      {"AddIdleRevs", "IDLE_REVS_VAL", "", "13.5", "14"},
      {"AddModelIndex", "MODEL_INDEX", "", "7", "0"},
      {"AddModelIndex", "MODEL_INDEX", "", "-1", "0"},
      {"AddThrottleIndex", "THROTTLE_INDEX_INT", "", "200", "1.000000"},
      {"AddBrakeIndex", "BRAKE_INDEX", "", "128", "1"},
      {"AddTorqueCurve", "NO_OF_VALUES", "NO_OF_VALUES", "21", "10"},
      {"AddTorqueCurve", "NO_OF_VALUES", "NO_OF_VALUES", "1", "10"},
      {"AddGearRatios", "NO_OF_GEARS", "NO_OF_GEARS", "9", "8"},
      {"AddCarMass", "MASS_VAL", "", "-5", "1000.000000"},
      {"AddCarMass", "MASS_VAL", "", "abc", "1000.000000"},
      {"AddWheelRadius", "RADIUS_VAL", "", "0", "0.320"},
      {"AddMinLength", "MINLENGTH_VAL", "", "0.6", "0.250"},
      {"AddTorqueCurve", "SECOND", "SECOND", "0.65", "0.650"},
      {"AddCarInertia", "INERTIA_VALY", "Y", "1700", "1700.000000"},
      {"AddEngineName", "ENGINE_NAME", "", "X", "KITEV6"},
  };
  for (const Case& c : cases) EXPECT_EQ(type(c.function, c.gadget, c.text, c.data), c.shows) << c.function << " " << c.text;
  EXPECT_EQ(e->idleRevs, 14);
  // Ten points make nine steps, spread over 7200 - 14 = 7186 revs. Changing the idle revs must
  // therefore also refresh the scale, or it would still be 9 / (7200 - 900).
  EXPECT_FLOAT_EQ(e->curveScale, 9.0f / (7200 - 14));
  EXPECT_EQ(wheel->modelIndex, 0);
  EXPECT_EQ(e->throttleIndex, 1);
  EXPECT_EQ(e->curvePoints, 10);
  EXPECT_EQ(e->gearCount, 8);
  EXPECT_EQ(body->mass, 1000.0f);
  EXPECT_FLOAT_EQ(e->torqueCurve[1], 0.65f);
  EXPECT_EQ(body->inertia.y, 1700.0f);
  // An empty field shows the model's value; a field of another type is left alone.
  EXPECT_EQ(type("AddMaxRevs", "MAX_REVS_VAL", ""), "7200");
  // The name matches a damping field but the gadget is a button, so AddDamping must leave the
  // strut alone.
  gadget* button = guiAllocGadget(window_, GUI_BUTTON);
  button->name = "DAMPING_VAL";
  qvgFindFunction("AddDamping")(button);
  EXPECT_EQ(body->struts->damping, 3500.0f);
}

TEST_F(Editor, EditedModelSavesReloadsAndKeepsEveryOtherLine) {
  type("AddCarMass", "MASS_VAL", "1234.56789");
  type("AddCarCentreOfGravityZ", "COFGZ", "0.123456");
  type("AddTorqueCurve", "SEVENTH", "0.9", "SEVENTH");
  // Going from 8 gears to 7 drops the last ratio, 0.7, from the saved line.
  type("AddGearRatios", "NO_OF_GEARS", "7", "NO_OF_GEARS");
  type("AddEngineFriction", "ENGINE_FRICTION_VAL", "0.002");
  // Moves the selection from strut 0 to strut 1, so the stiffness, angle and model index typed
  // next go to FRONTRIGHT.
  type("SelectStrut", "StrutSelect", "");
  EXPECT_EQ(feEditSelectedStrut(), 1);
  type("AddStiffness", "STIFFNESS_VAL", "45000");
  type("AddRotAngle", "ROT_ANGLE", "10");
  type("AddModelIndex", "MODEL_INDEX", "7");  // refused: the file keeps 1
  // Taken before the save, so the reload at the end is compared with the values in memory and not
  // with what the file says.
  SNAPSHOT edited = snapshot("KITE", "KITEV6");
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  const std::string first = saved();

  // Every line but the edited ones is kept byte for byte; FRICTION is added after ENGINE.
  std::vector<std::string> before = linesOf(original_), after = linesOf(first);
  ASSERT_EQ(after.size(), before.size() + 1);
  // Counted from zero: a comment, MAX_ENGINES and a blank line come before the engine.
  size_t engine = 3;
  ASSERT_EQ(before[engine], "ENGINE KITEV6\r\n");
  EXPECT_EQ(after[engine + 1], "   FRICTION 0.0020\r\n");
  // With the added line removed, both lists line up again and can be compared index by index.
  after.erase(after.begin() + static_cast<long>(engine) + 1);
  std::vector<std::string> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(after[i]);
  // An edited line has all its numbers rewritten, normally with four decimals, while its indent
  // and trailing comment stay. 0.123456 needs more digits: 0.1235 would read back as another
  // float, so 0.123456001 is written. No MODEL_INDEX line appears, as that entry was refused.
  const std::vector<std::string> expected = {
      "   TORQUE_CURVE 10 0.5000 0.6000 0.7000 0.8000 0.9000 1.0000 0.9000 0.9000 0.8500 0.8000\r\n",
      "   GEAR_RATIOS 7 -3.4000 3.3000 2.2000 1.6000 1.2000 0.9500 0.8000   ; reverse, then seven\r\n",
      "   MASS 1234.5679              ; total mass\r\n",
      "   C_OF_G 0.0000 0.3500 0.123456001\r\n",
      "      ORIENTATION 10.0000 0.0000\r\n",
      "      STIFFNESS 45000.0000   ; spring rate\r\n",
  };
  EXPECT_EQ(changed, expected);

  // A second save in the same run writes the same file.
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  EXPECT_EQ(saved(), first);
  // The backup holds the text from just before the latest save, so after two saves it is the first
  // save's output and no longer the original.
  EXPECT_EQ(readFile(overlayFile("scripts\\modelold.old")), first);

  // The reader gives back the edited values.
  feEditSetModel(nullptr, nullptr);
  gsDestroyModel(model_);
  model_ = nullptr;
  char error[256];
  // The definitions are dropped first, so what the snapshot finds can only have come from the
  // file.
  gsFreeDefinitions();
  ASSERT_EQ(gsReadModelData("scripts\\model.txt", error, sizeof error), GS_READ_OK) << error;
  expectSame(snapshot("KITE", "KITEV6"), edited);
}

TEST_F(Editor, LongFileKeepsItsTailAndReadOnlyDataGoesToTheOverlay) {
  std::string text = fixture();
  while (text.size() < 20 * 1024) text += "; padding line to make the file longer than the old limit\r\n";
  // The last model lies beyond 20 KB, so a save that cut the file short would lose it.
  text += "MODEL TAIL\r\n   MASS 5\r\n   INERTIA 1 1 1\r\nENDMODEL\r\n";
  load(text);
  // Without write permission no file can be created in the folder; the execute bit stays because
  // opening files inside needs it.
  std::filesystem::permissions(dataDir_ + "/scripts", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  type("AddCarMass", "MASS_VAL", "1100");
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  const std::string out = saved();
  EXPECT_EQ(out.substr(out.size() - 60), text.substr(text.size() - 60));
  // Only the mass changes length: "1000" becomes "1100.0000", five characters more.
  EXPECT_EQ(out.size(), text.size() - std::string("1000").size() + std::string("1100.0000").size());
  EXPECT_EQ(readFile(dataDir_ + "/scripts/model.txt"), text);
  EXPECT_EQ(readFile(overlayFile("scripts\\modelold.old")), text);
}

// A save that cannot finish, or a refused value, leaves the model.txt the game reads as it was.
TEST_F(Editor, FailedSaveOrRefusedValueLeavesModelTxtIntact) {
  type("AddCarMass", "MASS_VAL", "1100");
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  const std::string first = saved();
  ASSERT_NE(first, original_);
  // A refused value changes nothing, so its save writes the same bytes.
  EXPECT_EQ(type("AddModelIndex", "MODEL_INDEX", "7"), "0");
  ASSERT_TRUE(feSaveModelFile(*feEditTarget()));
  EXPECT_EQ(saved(), first);
  // An overlay whose scripts folder cannot be made: the save fails and touches no model.txt.
  const std::filesystem::path overlayScripts = std::filesystem::path(overlayFile("scripts\\model.txt")).parent_path();
  // The folder is replaced by a plain file of the same name, so creating scripts in the overlay
  // must fail.
  std::filesystem::remove_all(overlayScripts);
  { std::ofstream(overlayScripts, std::ios::binary) << "not a folder"; }
  type("AddCarMass", "MASS_VAL", "1200");
  EXPECT_FALSE(feSaveModelFile(*feEditTarget()));
  EXPECT_EQ(readFile(dataDir_ + "/scripts/model.txt"), original_);
  std::filesystem::remove(overlayScripts);
  // A folder where the overlay's model.txt would go: the new text cannot take its place, so the
  // save must not pass for done.
  std::filesystem::create_directories(overlayFile("scripts\\model.txt") + "/inside");
  EXPECT_FALSE(feSaveModelFile(*feEditTarget()));
  EXPECT_TRUE(std::filesystem::is_directory(overlayFile("scripts\\model.txt") + "/inside"));
  std::filesystem::remove_all(overlayScripts);
  feEditSetModel(nullptr, nullptr);
  gsDestroyModel(model_);
  model_ = nullptr;
  char error[256];
  gsFreeDefinitions();
  ASSERT_EQ(gsReadModelData("scripts\\model.txt", error, sizeof error), GS_READ_OK) << error;
  // With the overlay's copy gone the data folder's file is read again, and it still has 1000 after
  // the saves of 1100 and 1200.
  EXPECT_EQ(gsFindModelDef("KITE")->phys.mass, 1000.0f);
}

TEST_F(Editor, QuitRestoresTheFirstOpeningsValuesButNotTheCentreOfGravity) {
  GSPHYSDEF* body = &gsFindModelDef("KITE")->phys;
  type("AddCarMass", "MASS_VAL", "1500");
  type("AddCarCentreOfGravityY", "COFGY", "0.5");
  type("AddDamping", "DAMPING_VAL", "100");
  type("AddIdleRevs", "IDLE_REVS_VAL", "1000");
  // A second opening keeps the first backups.
  feEditSetModel(model_, "KITE");
  type("AddCarMass", "MASS_VAL", "1600");
  Game.paused = 0;
  type("QuitModelInfo", "QuitBut", "");
  EXPECT_EQ(feWindowResult(), 2);
  EXPECT_EQ(body->mass, 1000.0f);
  EXPECT_EQ(body->struts->damping, 3500.0f);
  EXPECT_EQ(gsFindEngine("KITEV6")->idleRevs, 900);
  // Quit does not restore the centre of gravity, so the typed 0.5 stays in place of the file's
  // 0.35.
  EXPECT_EQ(body->cofg.y, 0.5f);
  EXPECT_EQ(feEditSelectedStrut(), 0);
}

}  // namespace

// Opened on another car, the editor backs that car up: its Quit throws away that car's edits and
// leaves the first car with what was tried on it; back on the first car, Quit returns to the
// values it had at that opening.
TEST_F(Editor, AnotherCarsOpeningTakesItsOwnBackups) {
  GSPHYSDEF* kite = &gsFindModelDef("KITE")->phys;
  GSPHYSDEF* other = &gsFindModelDef("OTHER")->phys;
  type("AddCarMass", "MASS_VAL", "1500");  // tried on KITE
  GSMODEL* second = gsCreateModel("OTHER");
  ASSERT_NE(second, nullptr);
  // Opening OTHER backs up its mass of 800 and its engine's 800 idle revs; from here the fields
  // act on OTHER and OXV4.
  feEditSetModel(second, "OTHER");
  type("AddCarMass", "MASS_VAL", "900");
  type("AddIdleRevs", "IDLE_REVS_VAL", "1000");
  type("AddDamping", "DAMPING_VAL", "100");
  Game.paused = 0;
  type("QuitModelInfo", "QuitBut", "");
  EXPECT_EQ(other->mass, 800.0f);
  EXPECT_EQ(gsFindEngine("OXV4")->idleRevs, 800);
  EXPECT_EQ(other->struts->damping, 3500.0f);
  EXPECT_EQ(kite->mass, 1500.0f) << "the first car keeps what was tried on it";
  EXPECT_EQ(kite->struts->damping, 3500.0f);
  EXPECT_EQ(gsFindEngine("KITEV6")->idleRevs, 900);

  // This opening takes KITE's backups afresh, with the mass at 1500 and not the file's 1000, so
  // 1500 is what the next Quit returns to.
  feEditSetModel(model_, "KITE");
  type("AddCarMass", "MASS_VAL", "1700");
  type("AddIdleRevs", "IDLE_REVS_VAL", "950");
  Game.paused = 0;
  type("QuitModelInfo", "QuitBut", "");
  EXPECT_EQ(kite->mass, 1500.0f) << "the values of this opening";
  EXPECT_EQ(gsFindEngine("KITEV6")->idleRevs, 900);
  EXPECT_EQ(other->mass, 800.0f);
  // TearDown only destroys model_, so the second model is the test's to destroy. The editor was
  // moved back to model_ before this.
  gsDestroyModel(second);
}
