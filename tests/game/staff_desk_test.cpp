// Work desks and the staff registry: seats, hiring, hand-out order, the
// conveyor legs (straight and around a big desk's corner), the finished pile,
// the showcase count, replacing dead workers, and bad scene data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/look_at_control.h"
#include "staff/desk_layout.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;

TEST(StaffDeskSeats, ABigDeskStartsWithTwoMoreLockedSeats) {
  struct Case {
    bool big;
    int locked;
    int open;  // of 10 seats
  };
  for (const Case c : {Case{false, 6, 4}, Case{true, 8, 2}}) {
    sy::World w;
    WorkDeskControl* desk = MakeDesk(w, {.seats = 10, .waypoints = 12, .big = c.big});
    EXPECT_EQ(desk->lockedSeats(), c.locked) << "big " << c.big;
    EXPECT_EQ(desk->OpenSeatCount(), c.open) << "big " << c.big;
    OpenSeats(desk, 20);
    EXPECT_EQ(desk->lockedSeats(), 0);  // never below 0
  }
}

class StaffDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFloor(w);
    staff = MakeStaffStation(w);
  }
  // A worker standing in seat `i` without walking there.
  AIWorker* PlaceInSeat(WorkDeskControl* desk, int i, bool dead, bool working = false) {
    AIWorker* worker = MakeWorker(w);
    worker->node().SetParent(Seat(desk, i), false);
    worker->die = dead;
    worker->isWorking = working;
    return worker;
  }

  sy::World w;
  StaffStation staff;
};

TEST_F(StaffDeskTest, WorkerFullAsksEveryOpenSeatForALivingWorker) {
  struct Case {
    const char* name;
    int open;
    // per seat: 0 empty, 1 living, 2 dead and idle, 3 dead but still handing back its item
    std::vector<int> seats;
    bool full;
  };
  const Case cases[] = {
      {"all open seats hold living workers", 2, {1, 1, 0}, true},
      {"an empty open seat", 3, {1, 1, 0}, false},
      {"a dead idle worker", 2, {1, 2, 0}, false},
      {"a dead worker still working", 2, {1, 3, 0}, true},
      {"no open seat", 0, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDeskControl* desk = MakeDesk(w, {.seats = 3, .at = {0, 0, 0}});
    OpenSeats(desk, 3 + c.open);
    for (int i = 0; i < 3; ++i)
      if (c.seats[i] != 0) PlaceInSeat(desk, i, c.seats[i] >= 2, c.seats[i] == 3);
    EXPECT_EQ(desk->WorkerFull(), c.full);
    w.DestroyImmediate(&desk->node());
  }
}

TEST_F(StaffDeskTest, WorkerFullFollowsOneDeskWhileItsSeatsChangeHands) {
  // The same desk asked again after each change: every answer is the seats' state then.
  WorkDeskControl* desk = MakeDesk(w, {.seats = 2, .at = {0, 0, 0}});
  OpenSeats(desk, 6);
  ASSERT_EQ(desk->OpenSeatCount(), 2);
  AIWorker* first = PlaceInSeat(desk, 0, false);
  AIWorker* second = PlaceInSeat(desk, 1, false);
  EXPECT_TRUE(desk->WorkerFull());
  second->die = true;  // dies in place
  EXPECT_FALSE(desk->WorkerFull());
  second->isWorking = true;  // still handing back its item
  EXPECT_TRUE(desk->WorkerFull());
  // Taken off the seat and replaced by a dead one, then by a living one in front of it.
  second->node().SetParent(nullptr, true);
  AIWorker* dead = PlaceInSeat(desk, 1, true);
  EXPECT_FALSE(desk->WorkerFull());
  AIWorker* living = PlaceInSeat(desk, 1, false);
  living->node().SetSiblingIndex(0);
  EXPECT_TRUE(desk->WorkerFull());
  // Destroyed where it sits: the dead one behind it is the seat's worker again.
  w.DestroyImmediate(&living->node());
  EXPECT_FALSE(desk->WorkerFull());
  dead->die = false;
  first->die = true;
  EXPECT_FALSE(desk->WorkerFull());
  first->die = false;
  EXPECT_TRUE(desk->WorkerFull());
  // Its worker component destroyed and gone by the next frame, a dead one added to the same
  // node: the seat holds the new one.
  sy::Node& firstNode = first->node();
  w.Destroy(first);
  w.Tick(kStep);
  AIWorker* again = firstNode.AddComponent<AIWorker>();
  again->die = true;
  EXPECT_FALSE(desk->WorkerFull());
}

TEST_F(StaffDeskTest, TheNewSeatIsTheHighestFreeOneAndEveryDeadWorkerIsCleared) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 4, .waypoints = 6});
  OpenSeats(desk, 6);
  AIWorker* dead0 = PlaceInSeat(desk, 0, true);
  PlaceInSeat(desk, 1, false);
  AIWorker* dead2 = PlaceInSeat(desk, 2, true);
  PlaceInSeat(desk, 3, false);
  const sy::Ref<AIWorker> ref0(dead0), ref2(dead2);
  const WorkerPos pos = desk->NewWorkerTrans();
  EXPECT_EQ(pos.trans, Seat(desk, 2));
  EXPECT_TRUE(pos.right);  // even index: +90 degrees
  EXPECT_EQ(Seat(desk, 0)->childCount(), 0);
  EXPECT_EQ(Seat(desk, 2)->childCount(), 0);
  w.Tick(kStep);
  EXPECT_FALSE(ref0);
  EXPECT_FALSE(ref2);

  // Only seat 1 free: odd index, -90 degrees.
  PlaceInSeat(desk, 0, false);
  PlaceInSeat(desk, 2, false);
  w.DestroyImmediate(Seat(desk, 1)->GetChild(0));
  const WorkerPos odd = desk->NewWorkerTrans();
  EXPECT_EQ(odd.trans, Seat(desk, 1));
  EXPECT_FALSE(odd.right);
}

TEST_F(StaffDeskTest, WaitingWorkersFillTheSeatsOnSuccessiveTicksNewestFirstHighestSeatFirst) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 3});
  OpenSeats(desk, 6);
  std::vector<AIWorker*> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(MakeWorker(w, {.at = staff.station->node().position()}));
    WaitAtStation(*staff.station, *waiting.back());
  }
  ASSERT_TRUE(RunUntil(
      w, [&] { return waiting[2]->seatState() == 1; }, 1));
  EXPECT_EQ(waiting[2]->node().parent(), Seat(desk, 2));  // the most recent arrival, highest seat
  EXPECT_EQ(waiting[1]->seatState(), 0);
  w.Tick(kStep);
  EXPECT_EQ(waiting[1]->node().parent(), Seat(desk, 1));
  EXPECT_EQ(waiting[0]->seatState(), 0);
  w.Tick(kStep);
  EXPECT_EQ(waiting[0]->node().parent(), Seat(desk, 0));
  EXPECT_FALSE(staff.registry->HaveWorker());
  // They walk there, take their seats once and face their side.
  ASSERT_TRUE(RunUntil(
      w,
      [&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [](AIWorker* wk) { return wk->seatState() == 2; });
      },
      10));
  RunSeconds(w, 1.2f);
  EXPECT_EQ(desk->workersList.size(), 3u);
  EXPECT_EQ(waiting[2]->standPoint, 2);
  EXPECT_NEAR(waiting[2]->node().eulerAngles().y, 90, 0.5f);
  EXPECT_NEAR(std::fmod(waiting[1]->node().eulerAngles().y + 360, 360.f), 270, 0.5f);
}

TEST_F(StaffDeskTest, NothingIsHandedOutUntilAWorkerSitsThenAtOnce) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 1});
  OpenSeats(desk, 6);
  FeedDesk(w, desk);
  FeedDesk(w, desk);
  RunSeconds(w, 2);
  EXPECT_EQ(desk->ItemNum(), 2);
  AIWorker* worker = MakeWorker(w, {.at = staff.station->node().position()});
  WaitAtStation(*staff.station, *worker);
  // The seat is taken in a physics tick; the hand-out follows in that frame's tick.
  while (worker->seatState() != 2) {
    ASSERT_LT(w.time().time, 20);
    w.Tick(kStep);
  }
  EXPECT_TRUE(worker->isWorking);
  EXPECT_EQ(desk->ItemNum(), 1);
}

TEST_F(StaffDeskTest, TheEarliestSeatedWorkerGetsTheFirstItemTheNextHalfASecondLater) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 2});
  OpenSeats(desk, 6);
  SeatWorkers(w, staff, 2);
  ASSERT_EQ(desk->workersList.size(), 2u);
  AIWorker* first = desk->workersList[0].get();
  AIWorker* second = desk->workersList[1].get();
  RunSeconds(w, 0.6f);  // the hand-out interval has passed
  FeedDesk(w, desk);
  FeedDesk(w, desk);
  w.Tick(kStep);
  EXPECT_TRUE(first->isWorking);
  EXPECT_FALSE(second->isWorking);
  const double t0 = w.time().time;
  ASSERT_TRUE(RunUntil(
      w, [&] { return second->isWorking; }, 2));
  EXPECT_GE(w.time().time - t0, 0.5 - 1e-4);
  EXPECT_LE(w.time().time - t0, 0.5 + kStep + 1e-4);
}

TEST_F(StaffDeskTest, AnItemTravelsToItsWorkerIsConvertedAndLandsOnTheFinishedPile) {
  SetLevel(w, AIWorker::kWorkTimeButton, 8);  // a 1 s job
  WorkDeskControl* desk = MakeDesk(w, {.seats = 3, .waypoints = 5});
  OpenSeats(desk, 6);
  AIWorker* worker = SeatWorkers(w, staff, 1)[0];
  ASSERT_EQ(worker->standPoint, 2);  // the highest seat
  RunSeconds(w, 0.6f);
  ItemControl* item = FeedDesk(w, desk);
  const auto total = [&] {
    return desk->ItemNum() + desk->FinishNum() + (item->node().parent() == nullptr ? 1 : 0);
  };
  EXPECT_EQ(total(), 1);
  ASSERT_TRUE(RunUntil(
      w, [&] { return worker->isWorking; }, 1));
  const double t0 = w.time().time;
  EXPECT_EQ(item->node().parent(), nullptr);  // off the pile, on the conveyor
  EXPECT_EQ(total(), 1);
  // Hop to waypoint 0 (0.3 s), then (2 + 1) x 0.5 s to waypoint 3 beside the seat.
  RunSeconds(w, 1.0f);
  EXPECT_GT(FlatDistance(item->node().position(), Waypoint(desk, 3)->position()), 0.5f);
  RunSeconds(w, 0.82f);
  ExpectNear(item->node().position(), Waypoint(desk, 3)->position(), 0.15f);
  // Into the hands, converted over the job, back onto waypoint 3, 0.5 s to the end.
  ASSERT_TRUE(RunUntil(
      w, [&] { return desk->FinishNum() == 1; }, 4));
  const double finished = w.time().time - t0;
  EXPECT_NEAR(finished, 0.3 + 1.5 + 0.4 + 1.0 + 0.3 + 0.5, 0.15);
  EXPECT_EQ(item->type, ItemType::fin2);
  EXPECT_TRUE(item->node().GetChild(2)->GetChild(2)->activeSelf());  // the last stage shows
  RunSeconds(w, 0.4f);
  ExpectNear(item->node().position(), OutSlot(desk, 0)->position());
  EXPECT_EQ(total(), 1);
  EXPECT_EQ(worker->workTimesDone(), 1);
}

TEST_F(StaffDeskTest, BigDesksTakeTheCornerOnTheLegsThatPassIt) {
  struct Case {
    bool big;
    bool toSeat;  // else the leg from the seat to the end
    int standPoint;
    bool viaCorner;
  };
  const Case cases[] = {
      {true, true, 3, true},    // waypoints 0..4 pass the corner at 3
      {true, true, 1, false},   // waypoints 0..2 end before it
      {true, false, 0, true},   // waypoints 1..5 pass it
      {true, false, 3, false},  // waypoints 4..5 start after it
      {false, true, 3, false},  // a straight desk never leaves the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "big " << c.big << " toSeat " << c.toSeat << " s " << c.standPoint);
    sy::World lw;
    WorkDeskControl* desk = MakeDesk(lw, {.seats = 4, .waypoints = 6, .big = c.big});
    AIWorker* worker = MakeWorker(lw);
    worker->standPoint = c.standPoint;
    ItemControl* item = MakeItem(lw, ItemType::ori, RawPile(desk), Waypoint(desk, 0)->position());
    if (c.toSeat) {
      desk->MoveItemAndWorkerGet(worker, &item->node());
    } else {
      desk->WorkerFinish(c.standPoint, &item->node());
    }
    float maxZ = 0;
    for (int i = 0; i < 200; ++i) {
      lw.Tick(kStep);
      maxZ = std::max(maxZ, item->node().position().z);
    }
    EXPECT_NEAR(maxZ, c.viaCorner ? 3.f : 0.f, 0.05f);
  }
}

TEST(StaffDeskPile, FinishedItemsFillTheSlotsThenStackTwoUnitsHigher) {
  struct Case {
    int slots;
    int items;
  };
  for (const Case c : {Case{4, 5}, Case{0, 2}}) {
    SCOPED_TRACE(c.slots);
    sy::World w;
    WorkDeskControl* desk = MakeDesk(w, {.outSlots = c.slots});
    std::vector<ItemControl*> items;
    for (int i = 0; i < c.items; ++i) {
      items.push_back(MakeItem(w, ItemType::fin1));
      desk->ItemFinish(items.back());
    }
    RunSeconds(w, 0.4f);
    const sy::Node* holder = desk->node().GetChild(2)->GetChild(1);
    for (int i = 0; i < c.items; ++i) {
      SCOPED_TRACE(i);
      // No slots: the slot holder itself is the one slot.
      const int m = std::max(1, c.slots);
      const sy::Vec3 spot = c.slots > 0 ? holder->GetChild(i % m)->position() : holder->position();
      ExpectNear(items[i]->node().position(), spot + sy::Vec3(0, 2.f * (i / m), 0));
    }
    EXPECT_EQ(desk->FinishNum(), c.items);
  }
}

TEST(StaffDeskShowcase, TheFourthFinishedItemArmsShowcaseOneUnlessItWasShown) {
  struct Case {
    bool cameraLook;
    bool shown;
    bool armed;  // after five finished items
  };
  for (const Case c :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.cameraLook << c.shown);
    sy::World w;
    if (c.shown) w.prefs().SetInt(LookAtControl::KeyFor(1), 1);
    auto* look = w.CreateNode("PlayerRoot")->AddComponent<LookAtControl>();
    WorkDeskControl* desk = MakeDesk(w, {.cameraLook = c.cameraLook});
    for (int i = 0; i < 5; ++i) {
      desk->ItemFinish(MakeItem(w, ItemType::fin2));
      if (i == 2) {
        EXPECT_FALSE(look->sec);
      }
    }
    EXPECT_EQ(look->sec, c.armed);
  }
}

TEST_F(StaffDeskTest, ADeadWorkerIsReplacedWithinOneFrameTick) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 1});
  OpenSeats(desk, 6);
  AIWorker* old = SeatWorkers(w, staff, 1)[0];
  old->Die();
  const sy::Ref<AIWorker> oldRef(old);
  AIWorker* fresh = MakeWorker(w, {.at = staff.station->node().position()});
  WaitAtStation(*staff.station, *fresh);
  w.Tick(kStep);
  EXPECT_FALSE(oldRef);
  EXPECT_EQ(fresh->seatState(), 1);
  EXPECT_EQ(fresh->node().parent(), Seat(desk, 0));
  EXPECT_TRUE(desk->workersList.empty());
}

TEST_F(StaffDeskTest, ADeadWorkerStillWorkingKeepsItsSeatUntilItsItemIsBack) {
  SetLevel(w, AIWorker::kWorkTimeButton, 4);  // a 3 s job
  WorkDeskControl* desk = MakeDesk(w, {.seats = 1});
  OpenSeats(desk, 6);
  AIWorker* special =
      MakeWorker(w, {.special = true, .collider = false, .at = staff.station->node().position()});
  staff.station->workers.emplace_back(special);
  ASSERT_TRUE(RunUntil(
      w, [&] { return special->seatState() == 2; }, 20));
  FeedDesk(w, desk);
  ASSERT_TRUE(RunUntil(
      w, [&] { return special->workTimesDone() == 1; }, 8));
  ItemControl* second = FeedDesk(w, desk);
  ASSERT_TRUE(RunUntil(
      w, [&] { return special->heldItem() != nullptr; }, 3));
  // The showcase calls for the special worker mid-job; it dies 1.2 s later.
  EXPECT_EQ(AIWorker::RaiseSpecilDie().size(), 1u);
  AIWorker* waiting = MakeWorker(w, {.at = staff.station->node().position()});
  WaitAtStation(*staff.station, *waiting);
  ASSERT_TRUE(RunUntil(
      w, [&] { return special->die; }, 2));
  EXPECT_TRUE(special->isWorking);
  RunSeconds(w, 0.5f);
  EXPECT_EQ(waiting->seatState(), 0);  // the seat is still taken
  const sy::Ref<AIWorker> specialRef(special);
  ASSERT_TRUE(RunUntil(
      w, [&] { return desk->FinishNum() == 2; }, 5));
  EXPECT_EQ(second->node().parent(), FinishedPile(desk));
  EXPECT_EQ(second->type, ItemType::fin2);
  // Item back: the dead worker is cleared and replaced.
  ASSERT_TRUE(RunUntil(
      w, [&] { return waiting->seatState() >= 1; }, 1));
  EXPECT_FALSE(specialRef);
}

TEST_F(StaffDeskTest, AnItemWhoseWorkerVanishesReturnsToTheInputPile) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 1});
  OpenSeats(desk, 6);
  AIWorker* worker = SeatWorkers(w, staff, 1)[0];
  RunSeconds(w, 0.6f);
  ItemControl* item = FeedDesk(w, desk);
  ASSERT_TRUE(RunUntil(
      w, [&] { return worker->isWorking; }, 2));
  w.Destroy(&worker->node());
  RunSeconds(w, 1.5f);
  EXPECT_EQ(item->node().parent(), RawPile(desk));
  EXPECT_EQ(desk->ItemNum(), 1);
}

TEST_F(StaffDeskTest, DestroyingADeskMidConveyorCancelsItsTimers) {
  WorkDeskControl* desk = MakeDesk(w, {.seats = 1});
  OpenSeats(desk, 6);
  AIWorker* worker = SeatWorkers(w, staff, 1)[0];
  RunSeconds(w, 0.6f);
  FeedDesk(w, desk);
  ASSERT_TRUE(RunUntil(
      w, [&] { return worker->isWorking; }, 2));
  w.Destroy(&desk->node());
  RunSeconds(w, 3);  // no pending step touches the desk or its worker
  SUCCEED();
}

TEST(StaffDeskStandPoint, SeatNamesFallBackToTheSeatIndexOnTheConveyor) {
  struct Case {
    const char* name;
    int seatIndex;
    int waypoints;
    int expected;
  };
  const Case cases[] = {
      {"2", 2, 5, 2},     // named
      {"0", 3, 5, 0},     // the name wins over the index
      {"Seat", 1, 5, 1},  // not a number
      {"1x", 1, 5, 1},   {"", 0, 5, 0},
      {"-1", 0, 5, 0},   {"9", 1, 5, 1},  // waypoint 10 is off the conveyor
      {"9", 7, 5, 3},                     // so is the index: clamped to the last usable stand point
      {"3", 3, 2, 0},                     // a two-point conveyor has stand point 0 only
  };
  for (const Case& c : cases)
    EXPECT_EQ(UsableStandPoint(c.name, c.seatIndex, c.waypoints), c.expected)
        << "\"" << c.name << "\" at " << c.seatIndex << " of " << c.waypoints;
}

TEST(StaffDeskLayout, TheSceneCheckNamesWhatIsMissing) {
  struct Case {
    const char* name;
    std::function<void(sy::World&, WorkDeskControl*)> breakIt;
    bool big;
    const char* expected;
  };
  const Case cases[] = {
      {"intact", [](sy::World&, WorkDeskControl*) {}, false, ""},
      {"intact big", [](sy::World&, WorkDeskControl*) {}, true, ""},
      {"no seats",
       [](sy::World& w, WorkDeskControl* d) { w.DestroyImmediate(d->node().GetChild(3)); }, false,
       "children; needs"},
      {"input for finished goods",
       [](sy::World&, WorkDeskControl* d) { d->InputPoint()->needType = ItemType::fin1; }, false,
       "must take raw items"},
      {"seat not a number", [](sy::World&, WorkDeskControl* d) { Seat(d, 1)->SetName("Chair"); },
       false, "seat 1 (\"Chair\") is not named"},
      {"conveyor too short", [](sy::World&, WorkDeskControl* d) { Seat(d, 2)->SetName("7"); },
       false, "stand point 7 needs at least 10"},
      {"output without slots",
       [](sy::World& w, WorkDeskControl* d) {
         w.DestroyImmediate(d->node().GetChild(2)->GetChild(1));
       },
       false, "output point"},
      {"corner without exit",
       [](sy::World& w, WorkDeskControl* d) { w.DestroyImmediate(Waypoint(d, 3)->GetChild(1)); },
       true, "waypoint 3 (the corner of a big desk) has 1 children"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sy::World w;
    WorkDeskControl* desk = MakeDesk(w, {.seats = 3, .waypoints = 5, .big = c.big});
    c.breakIt(w, desk);
    const std::string what = CheckDeskLayout(desk->node());
    if (*c.expected == 0) {
      EXPECT_EQ(what, "");
    } else {
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

TEST(StaffDeskLayout, ADeskMissingItsPartsDoesNothingAtRunTime) {
  sy::World w;
  MakeStaffStation(w);
  w.BeginLoad();
  sy::Node* root = w.CreateNode("Desk");
  w.CreateNode("Input", root);
  auto* desk = root->AddComponent<WorkDeskControl>();
  w.EndLoad();
  OpenSeats(desk, 6);
  RunSeconds(w, 1);
  EXPECT_EQ(desk->ItemNum(), 0);
  EXPECT_TRUE(desk->WorkerFull());
  EXPECT_EQ(desk->NewWorkerTrans().trans, nullptr);
}

}  // namespace
}  // namespace game
