/*
 * Tests the one-line text form of a position in both directions: from_cfn turns a line into a
 * state or an error, and to_cfn writes a state back. A line has three sections parted by single
 * spaces: dealer and hands, cards played, contract or auction. The reader replays the played cards
 * from the dealer's left, so leaders, points and voids come out of the text without being in it.
 * Whole states are compared through their byte image. Refused lines and accepted forms come first,
 * then round trips over random games, arbitrary states and mutated text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/cfn.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

// Hands stand in the order N, E, S, W and the groups of a hand in the order spades, hearts,
// diamonds, clubs; West's leading dot is an empty spade group. The order of ranks inside a group
// is the writer's own, since tests compare its output with this text.
constexpr const char* FRESH = "N:J8.97.AQ.AT/KQ97.J8.87./AT.TKQ.J9.7/.A.TK.KQJ98 - bid:0/p0/E";
// The same deal five cards later. The hands hold what is left, so a played card stands in the
// tricks section and in no hand.
constexpr const char* MID_PLAY = "N:J.97.AQ.AT/Q97.J8.87./T.TKQ.J9.7/..TK.QJ98 KsAsAh8s/Kc 90hEW";

CfnPosition read_ok(const std::string& text) {
  const auto r = from_cfn(text);
  EXPECT_TRUE(r.ok()) << text << " -> " << (r.ok() ? "" : r.error().text());
  if (!r.ok()) return CfnPosition{};
  return r.value();
}

std::string image(const GameState& s) {
  uint8_t bytes[GameState::IMAGE_SIZE];
  s.to_image(bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::vector<Card> played_list(const CfnPosition& p) { return {p.played, p.played + p.played_count}; }

Card card(const char* name) {
  return make_card(char_to_suit(name[1]).value(), char_to_rank(name[0]).value());
}

// ---- the reader's errors -------------------------------------------------------------

struct ErrorCase {
  std::string text;
  std::string message;
};

TEST(CfnErrors, EachMalformedLineGivesItsText) {
  // Four empty hands, so that the error comes from the tricks or contract section that is
  // appended.
  const std::string h = "N:-/-/-/-";
  // Single spaces split the line, so a double or trailing space adds an empty fourth section. The
  // two bytes c3 a9 are one UTF-8 letter: the messages quote it whole, and as a trick group it has
  // an even length and fails as an incomplete card, while a J before it makes three bytes and an
  // odd length.
  const ErrorCase cases[] = {
      {"", "invalid CFN format: expected 3 space-separated sections, got 1"},
      {"N:-/-/-/- - 0 x", "invalid CFN format: expected 3 space-separated sections, got 4"},
      {"N:-/-/-/- -  0", "invalid CFN format: expected 3 space-separated sections, got 4"},
      {"N:-/-/-/- - 0 ", "invalid CFN format: expected 3 space-separated sections, got 4"},
      {"N-/-/-/- - 0", "invalid CFN format: missing ':' in hands section"},
      {"NE:-/-/-/- - 0", "invalid dealer: NE"},
      {"X:-/-/-/- - 0", "invalid dealer: unknown player 'X'"},
      {"n:-/-/-/- - 0", "invalid dealer: unknown player 'n'"},
      {":-/-/-/- - 0", "invalid dealer: "},
      {"\xc3\xa9:-/-/-/- - 0", "invalid dealer: \xc3\xa9"},
      {"N:-/-/- - 0", "invalid hand: expected 4 hands, got 3"},
      {"N:-/-/-/-/- - 0", "invalid hand: expected 4 hands, got 5"},
      {"N:AKX.Q.J.7/-/-/- - 0", "invalid hand: unknown rank 'X' in 'AKX.Q.J.7'"},
      {"N:-/A\xc3\xa9...:/-/- - 0", "invalid hand: unknown rank '\xc3\xa9' in 'A\xc3\xa9...:'"},
      {"N:-/t.../-/- - 0", "invalid hand: unknown rank 't' in 't...'"},
      {"N:AK.Q.J/-/-/- - 0", "invalid hand: expected 4 suit groups, got 3 in 'AK.Q.J'"},
      {"N:-//-/- - 0", "invalid hand: expected 4 suit groups, got 1 in ''"},
      {"N:A.../A.../-/- - 0", "overlapping cards between hands/tricks"},
      {"N:A.../-/-/- As 0", "overlapping cards between hands/tricks"},
      {h + " AsKs/7sAs 0", "overlapping cards between hands/tricks"},
      {h + " Jsx 0", "invalid trick: odd-length trick group 'Jsx'"},
      {h + " JsQsKsAs7s 0", "invalid trick: trick has 5 cards (max 4)"},
      {h + " Js/-/Qs 0", "invalid trick: odd-length trick group '-'"},
      {h + " Jz 0", "invalid card: unknown suit 'z'"},
      {h + " Xs 0", "invalid card: unknown rank 'X'"},
      {h + " JS 0", "invalid card: unknown suit 'S'"},
      {h + " \xc3\xa9 0", "invalid card: incomplete card"},
      {h + " J\xc3\xa9 0", "invalid trick: odd-length trick group 'J\xc3\xa9'"},
      {h + " Js bid:90hE/p1/c0/W", "invalid trick: tricks present but contract is bidding"},
      {h + " Js bid:0/p0/E", "invalid trick: tricks present but contract is bidding"},
  };
  for (const auto& c : cases) {
    const auto r = from_cfn(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text(), c.message) << c.text;
  }
}

TEST(CfnErrors, ContractSectionFailsWithItsOwnText) {
  // The large numbers test for wrap-around: 65616 is 65536 + 80 and would read as 80 in 16 bits,
  // and 256 would read as 0 in a byte. Others break the form: a sign with no digits or written
  // twice, a third x, a team written SN, fields missing or left over.
  const char* sections[] = {
      "",          "95hNS",        "170sEW",      "80xNS",          "70hNS",        "260hNS",     "65616hNS",
      "65536hNS",  "hNS",          "+hNS",        "-80hNS",         "++80hNS",      "80hNSxxx",   "80hSN",
      "80hns",     "0x",           "00",          "80hN\xc3\xa9",   "bid:",         "bid:0/p0",   "bid:0/q0/E",
      "bid:0/p256/E", "bid:0/p/E", "bid:0/p0/EW", "bid:0/p0/c0/X",  "bid:0/p0/c/E", "bid:9hE/p0/W",
      "bid:hE/p0/W", "bid:90xE/p0/W", "bid:90hX/p0/W", "bid:90hE/p1/c0/W/x", "bid:90hE/p1/c256/W",
      "bid:+0/p0/E", "bid:0/p0/\xc3\xa9",  "bid", "Bid:0/p0/E",
  };
  for (const char* section : sections) {
    const std::string text = std::string("N:-/-/-/- - ") + section;
    const auto r = from_cfn(text);
    ASSERT_FALSE(r.ok()) << section;
    EXPECT_EQ(r.error().kind, CfnErrorKind::InvalidContract) << section;
    EXPECT_EQ(r.error().text(), std::string("invalid contract: ") + section);
  }
}

TEST(CfnErrors, FirstFailureInReadingOrderWins) {
  // Each line has at least two errors and shows which is met first: the section count, the dealer,
  // the hands, the cards in the tricks, the contract, and only then tricks beside an auction and
  // repeated played cards. AsAs with bad names the contract, and with an auction it names the
  // conflict, not the repeated ace.
  const ErrorCase cases[] = {
      {"N-/-/- Xz bad extra", "invalid CFN format: expected 3 space-separated sections, got 4"},
      {"X:-/- Xz bad", "invalid dealer: unknown player 'X'"},
      {"N:-/- Xz bad", "invalid hand: expected 4 hands, got 2"},
      // Hands are read in seat order: an overlap found at the second hand beats a bad third.
      {"N:A.../A.../X.../- - 0", "overlapping cards between hands/tricks"},
      {"N:X.../AK/-/- - 0", "invalid hand: unknown rank 'X' in 'X...'"},
      {"N:A.../-/-/- Xz bad", "invalid card: unknown rank 'X'"},
      {"N:-/-/-/- Js/Jsx/Xs bad", "invalid trick: odd-length trick group 'Jsx'"},
      {"N:-/-/-/- AsAs bad", "invalid contract: bad"},
      {"N:-/-/-/- AsAs bid:0/p0/E", "invalid trick: tricks present but contract is bidding"},
  };
  for (const auto& c : cases) {
    const auto r = from_cfn(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text(), c.message) << c.text;
  }
}

TEST(CfnErrors, CharacterFunctionsMapExactlyTheirTables) {
  for (int c = 0; c < 256; ++c) {
    // The loop tries all 256 bytes; those above 127 may turn negative as char and must still be
    // refused rather than index a table.
    const char ch = char(c);
    const auto rank = char_to_rank(ch), suit = char_to_suit(ch), seat = char_to_player(ch);
    const auto in = [&](const auto& table) { return std::find(table.begin(), table.end(), ch) != table.end(); };
    EXPECT_EQ(rank.ok(), in(CFN_RANK_CHARS)) << c;
    EXPECT_EQ(suit.ok(), in(CFN_SUIT_CHARS)) << c;
    EXPECT_EQ(seat.ok(), in(SEAT_LETTERS)) << c;
    if (rank.ok()) {
      EXPECT_EQ(CFN_RANK_CHARS[rank.value()], ch);
    }
    if (suit.ok()) {
      EXPECT_EQ(CFN_SUIT_CHARS[suit.value()], ch);
    }
    if (seat.ok()) {
      EXPECT_EQ(SEAT_LETTERS[seat.value()], ch);
    }
  }
  // Case matters: ranks and seats are capitals, suits are small letters.
  EXPECT_EQ(char_to_rank('t').error().text(), "invalid card: unknown rank 't'");
  EXPECT_EQ(char_to_suit('H').error().text(), "invalid card: unknown suit 'H'");
  EXPECT_EQ(char_to_player('s').error().text(), "invalid dealer: unknown player 's'");
  EXPECT_EQ((CfnError{CfnErrorKind::WrongCardCount, "33"}.text()), "wrong card count: 33");
}

// ---- what the reader builds ------------------------------------------------------------

TEST(CfnReader, FreshDealReadsBackAndIsWrittenAgain) {
  const CfnPosition p = read_ok(FRESH);
  const GameState& s = p.state;
  EXPECT_EQ(s.phase, Phase::Bidding);
  EXPECT_EQ(s.dealer, 0);
  EXPECT_EQ(s.current_player, 1);
  EXPECT_EQ(p.played_count, 0);
  EXPECT_EQ(cardset_str(s.hands[0]), "8S JS 7H 9H QD AD 10C AC");
  EXPECT_EQ(cardset_str(s.hands[3]), "AH KD 10D 8C 9C JC QC KC");
  EXPECT_EQ(image(s), image(GameState::deal(0, s.hands)));
  EXPECT_EQ(to_cfn(s), FRESH);
}

TEST(CfnReader, MidPlayExampleReplaysTheTricks) {
  const CfnPosition p = read_ok(MID_PLAY);
  const GameState& s = p.state;
  EXPECT_EQ(s.phase, Phase::Playing);
  EXPECT_EQ((std::array{s.contract.trump, s.contract.value, s.contract.team, s.contract.coinche}),
            (std::array<uint8_t, 4>{1, 9, 1, 0}));
  EXPECT_EQ(played_list(p), (std::vector<Card>{card("Ks"), card("As"), card("Ah"), card("8s"), card("Kc")}));
  // North deals, so East leads Ks, then South, West and North follow; the fifth card opens the
  // next trick and belongs to the winner of the first.
  EXPECT_EQ(p.played_by_seat[1], card_bit(card("Ks")));
  EXPECT_EQ(p.played_by_seat[2], card_bit(card("As")));
  EXPECT_EQ(p.played_by_seat[3], card_bit(card("Ah")) | card_bit(card("Kc")));
  EXPECT_EQ(p.played_by_seat[0], card_bit(card("8s")));
  EXPECT_EQ(s.tricks_won[1], 1);
  // The king counts 4, the two aces 11 each and the 8 nothing, 26 for East and West. West's trump
  // wins, so West also leads the next trick.
  EXPECT_EQ(s.points[1], 4 + 11 + 11 + 0);  // the ace of hearts is a trump
  EXPECT_EQ(s.trick_lead, 3);
  EXPECT_EQ(s.current_player, 0);
  EXPECT_EQ(s.cards_in_trick, 1);
  // The current trick is indexed by seat, not by order of play.
  EXPECT_EQ(s.current_trick[3], card("Kc"));
  EXPECT_EQ(s.voids[3], 1u << 0);  // W trumped a spade lead
  EXPECT_EQ(s.highest_bid, 0);     // the auction fields are not in the text
  EXPECT_EQ(to_cfn(s), MID_PLAY);
}

TEST(CfnReader, ContractAndAuctionForms) {
  struct Case {
    const char* section;
    Phase phase;
    Contract contract;
    std::array<uint8_t, 6> auction;  // highest bid, trump, bidder, passes, coinche, player
  };
  // Numbers may carry a plus sign or leading zeros. The coinche field may be left out, and its
  // level is kept as read, 5 or 255 included. Without that field the player comes third and
  // whatever follows is skipped, so c2 after W leaves the level at 0, whereas text after the
  // player of the full form is refused above.
  const Case cases[] = {
      {"bid:0/p0/E", Phase::Bidding, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
      {"bid:0/p2/W", Phase::Bidding, {0, 0, 0, 0}, {0, 0, 0, 2, 0, 3}},
      {"bid:90hE/p1/c0/W", Phase::Bidding, {0, 0, 0, 0}, {9, 1, 1, 1, 0, 3}},
      {"bid:90hE/p1/W", Phase::Bidding, {0, 0, 0, 0}, {9, 1, 1, 1, 0, 3}},
      {"bid:90hE/p1/c5/W", Phase::Bidding, {0, 0, 0, 0}, {9, 1, 1, 1, 5, 3}},
      {"bid:90hE/p1/W/c2/x/y", Phase::Bidding, {0, 0, 0, 0}, {9, 1, 1, 1, 0, 3}},
      {"bid:250cS/p+002/c02/N", Phase::Bidding, {0, 0, 0, 0}, {25, 3, 2, 2, 2, 0}},
      {"bid:0160sN/p255/c255/S", Phase::Bidding, {0, 0, 0, 0}, {16, 0, 0, 255, 255, 2}},
      {"0", Phase::Done, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
      {"90hNS", Phase::Playing, {1, 9, 0, 0}, {0, 0, 0, 0, 0, 1}},
      {"80sNSx", Phase::Playing, {0, 8, 0, 1}, {0, 0, 0, 0, 0, 1}},
      {"250cEWxx", Phase::Playing, {3, 25, 1, 2}, {0, 0, 0, 0, 0, 1}},
      {"+080hNS", Phase::Playing, {1, 8, 0, 0}, {0, 0, 0, 0, 0, 1}},
      {"00160dEW", Phase::Playing, {2, 16, 1, 0}, {0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    const GameState s = read_ok(std::string("N:-/-/-/- - ") + c.section).state;
    EXPECT_EQ(s.phase, c.phase) << c.section;
    EXPECT_EQ((std::array{s.contract.trump, s.contract.value, s.contract.team, s.contract.coinche}),
              (std::array{c.contract.trump, c.contract.value, c.contract.team, c.contract.coinche}))
        << c.section;
    EXPECT_EQ((std::array{s.highest_bid, s.highest_bid_trump, s.highest_bidder, s.consecutive_passes, s.bid_coinche,
                          s.current_player}),
              c.auction)
        << c.section;
    EXPECT_EQ(s.trick_lead, c.phase == Phase::Playing ? 1 : 0) << c.section;
  }
}

TEST(CfnReader, LenientHandsAndTricks) {
  // Any order and repeats in a suit group, "..." for an empty hand, no card counts.
  GameState s = read_ok("W:7AA7.../.../-/KQJT98.AKQJT987.AKQJT987.AKQJT987 - 0").state;
  EXPECT_EQ(s.hands[0], card_bit(card("7s")) | card_bit(card("As")));
  EXPECT_EQ(s.hands[1], 0u);
  EXPECT_EQ(s.hands[3], FULL_DECK & ~s.hands[0]);
  EXPECT_EQ(s.current_player, 0);  // the dealer's left

  // An empty tricks section, or empty groups, read as no played cards.
  const std::string hands = "N:J8.97.AQ.AT/KQ97.J8.87./AT.TKQ.J9.7/.A.TK.KQJ98";
  for (const char* tricks : {"", "/", "//"}) {
    const CfnPosition p = read_ok(hands + " " + tricks + " 90hNS");
    EXPECT_EQ(p.played_count, 0);
    EXPECT_EQ(p.state.phase, Phase::Playing);
  }
  // Group boundaries carry no meaning: the cards go by fours from the first leader.
  const CfnPosition a = read_ok("N:J.97.AQ.AT/Q97.J8.87./T.TKQ.J9.7/..TK.QJ98 Ks/AsAh/8sKc 90hEW");
  EXPECT_EQ(image(a.state), image(read_ok(MID_PLAY).state));
}

TEST(CfnReader, PassedOutDealWithCardsIsReplayedWithSpades) {
  // Four passes, then cards anyway: the replay uses spades and no contract.
  const CfnPosition p = read_ok("N:-/-/-/- 7hAh8h9h/Js 0");
  EXPECT_EQ(p.state.phase, Phase::Playing);
  EXPECT_EQ(p.state.contract.value, 0);
  EXPECT_EQ(p.state.trick_lead, 2);  // E led 7h and S took it with the ace
  EXPECT_EQ(p.played_by_seat[2], card_bit(card("Ah")) | card_bit(card("Js")));
  // The 9 of hearts counts 0 here; with hearts as trumps it would count 14 and take the trick from
  // the ace.
  EXPECT_EQ(p.state.points[0], 11 + 0 + 0 + 0);
}

TEST(CfnReader, EightTricksEndTheDeal) {
  ChaCha12Rng rng = seeded(9);
  for (int deal = 0; deal < 20; ++deal) {
    GameState s = start_of_play(rng, random_deal(rng, uint8_t(deal & 3)));
    while (s.phase == Phase::Playing) s.step(pick(rng, legal_plays(s)));
    const std::string text = to_cfn(s);
    // Three slashes part the hands and seven part eight tricks. One more would mean that the last
    // trick had also been written as the current one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '/'), 3 + 7) << text;  // the last trick written once
    const GameState back = read_ok(text).state;
    EXPECT_EQ(back.phase, Phase::Done);
    // A full deal is worth 162 with the last trick, and a side that takes the eight tricks adds 90
    // for 252.
    EXPECT_EQ(back.points[0] + back.points[1], 162 + (std::max(s.tricks_won[0], s.tricks_won[1]) == 8 ? 90 : 0));
    EXPECT_EQ(back.rewards(), s.rewards());
  }
}

// ---- writing and reading back ----------------------------------------------------------

TEST(CfnRoundTrip, AuctionExampleIsWritten) {
  GameState s = read_ok(FRESH).state;
  s.step(bid_action(9, 1));
  s.step(PASS);
  EXPECT_EQ(to_cfn(s), "N:J8.97.AQ.AT/KQ97.J8.87./AT.TKQ.J9.7/.A.TK.KQJ98 - bid:90hE/p1/c0/W");
}

// The state that reading back gives: the auction fields are not part of a line in
// play, and a passed-out deal restarts from the dealer's left.
GameState read_back_expectation(const GameState& s) {
  GameState e = s;
  if (s.phase != Phase::Bidding) {
    e.highest_bid = e.highest_bid_trump = e.highest_bidder = e.consecutive_passes = e.bid_coinche = 0;
    if (s.phase == Phase::Done && s.played_cards == 0) e.current_player = next_seat(s.dealer);
  }
  return e;
}

TEST(CfnRoundTrip, RandomGamesInEveryPhase) {
  ChaCha12Rng rng = seeded(7);
  int checked[3] = {0, 0, 0};
  for (int deal = 0; deal < 400; ++deal) {
    GameState s = random_deal(rng);
    std::vector<Card> played;
    CardSet by_seat[4] = {};
    for (;;) {
      const std::string text = to_cfn(s);
      const auto r = from_cfn(text);
      ASSERT_TRUE(r.ok()) << text << " -> " << r.error().text();
      const CfnPosition& p = r.value();
      ASSERT_EQ(image(p.state), image(read_back_expectation(s))) << text;
      ASSERT_EQ(played_list(p), played);
      ASSERT_TRUE(std::equal(by_seat, by_seat + 4, p.played_by_seat)) << text;
      ASSERT_EQ(to_cfn(p.state), text);
      ++checked[static_cast<int>(s.phase)];
      if (s.phase == Phase::Done) break;

      uint8_t action;
      if (s.phase == Phase::Bidding) {
        // Two turns in three pass outright, so that passed-out deals occur beside played ones.
        action = rng.below(3) ? PASS : pick(rng, legal_bids(s));
      } else {
        action = pick(rng, legal_plays(s));
        played.push_back(action);
        // The seat has to be noted before step, which moves the turn on.
        by_seat[s.current_player] |= card_bit(action);
      }
      s.step(action);
    }
  }
  // These floors show that the phases were reached in number; without them a game loop that ended
  // early could leave one of them untested.
  EXPECT_GT(checked[0], 1000);
  EXPECT_GT(checked[1], 5000);
  EXPECT_GT(checked[2], 300);
}

TEST(CfnRoundTrip, PlayWithoutContractIsWrittenAsZero) {
  // Play started by hand before any contract: no "0sNS", which the reader refuses.
  GameState s = read_ok(FRESH).state;
  s.phase = Phase::Playing;
  s.trick_lead = s.current_player = next_seat(s.dealer);
  EXPECT_TRUE(to_cfn(s).ends_with(" - 0"));
  ChaCha12Rng rng = seeded(5);
  for (int i = 0; i < 6; ++i) s.step(pick(rng, legal_plays(s)));
  const std::string text = to_cfn(s);
  EXPECT_TRUE(text.ends_with(" 0")) << text;
  EXPECT_EQ(image(read_ok(text).state), image(s));
}

// ---- the writer on arbitrary bytes -----------------------------------------------------

TEST(CfnWriter, OutOfRangeFieldsAreWrittenAsRefusedCharacters) {
  GameState s = read_ok(MID_PLAY).state;
  s.dealer = 4;  // the first leader is still E
  s.contract.trump = 9;
  s.current_trick[3] = 40;
  std::string text = to_cfn(s);
  // The dealer, the trump and the card out of range come out as question marks, which the reader
  // refuses, so this line fails to read instead of giving another position.
  EXPECT_EQ(text, "?:J.97.AQ.AT/Q97.J8.87./T.TKQ.J9.7/..TK.QJ98 KsAsAh8s/?? 90?EW");
  EXPECT_FALSE(from_cfn(text).ok());

  s = read_ok(FRESH).state;
  s.highest_bid = 9, s.highest_bid_trump = 4, s.highest_bidder = 200, s.current_player = 4;
  // Two literals, because two question marks followed by a slash form the old trigraph for a
  // backslash.
  EXPECT_TRUE(to_cfn(s).ends_with(" - bid:90?" "?/p0/c0/?"));

  s.phase = static_cast<Phase>(7);
  EXPECT_TRUE(to_cfn(s).ends_with(" - ?"));
  EXPECT_EQ(from_cfn(to_cfn(s)).error().text(), "invalid contract: ?");

  // A trick count far beyond eight writes eight tricks of whatever the history holds.
  s = read_ok(FRESH).state;
  s.phase = Phase::Playing;
  // The two counts add up to 400 and the current trick claims 255 cards; the writer has to cap
  // both, at eight tricks and at four cards.
  s.tricks_won[0] = s.tricks_won[1] = 200;
  s.cards_in_trick = 255;
  text = to_cfn(s);
  const std::string tricks = text.substr(text.find(' ') + 1, text.rfind(' ') - text.find(' ') - 1);
  // Eight finished tricks and the current one make nine groups of four unknown cards, two
  // characters each.
  std::string nine_unknown_tricks = std::string(8, '?');
  for (int t = 0; t < 8; ++t) nine_unknown_tricks += '/' + std::string(8, '?');
  EXPECT_EQ(tricks, nine_unknown_tricks);
}

TEST(CfnWriter, AnyStateImageIsWritten) {
  ChaCha12Rng rng = seeded(11);
  for (int i = 0; i < 20000; ++i) {
    uint8_t bytes[GameState::IMAGE_SIZE];
    for (auto& b : bytes) b = uint8_t(rng.next_u32() >> (i % 2 ? 24 : 30));  // wide bytes, or 0..3
    const std::string text = to_cfn(GameState::from_image(bytes));
    // Whatever the state, the line must be printable ASCII with exactly two spaces, so the reader
    // finds its three sections and a refusal concerns their content.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 127; }));
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 2);
    (void)from_cfn(text);
  }
}

// ---- malformed input ---------------------------------------------------------------------

TEST(CfnReader, MutatedLinesEndInAPositionOrAnError) {
  ChaCha12Rng rng = seeded(13);
  const std::string bases[] = {FRESH, MID_PLAY, "N:-/-/-/- 7hAh8h9h/Js 0", "S:.../-/A.K.Q.J - bid:250cS/p+002/c02/N"};
  const char alphabet[] = "NESW:/.- 0x+bidpc7889JQKTAshdc\xc3\xa9\x00\xff";
  for (int i = 0; i < 30000; ++i) {
    std::string text = bases[i % 4];
    for (int edits = 1 + int(rng.below(4)); edits; --edits) {
      const size_t at = rng.below(uint32_t(text.size() + 1));
      // The size minus 1 drops the closing NUL of the literal; the NUL written inside it stays in
      // the alphabet.
      const char c = alphabet[rng.below(sizeof alphabet - 1)];
      // The position may equal the length, which suits inserting and resizing but not reading or
      // erasing, hence the tests in the cases. The last case doubles a separator, which yields
      // empty sections and groups.
      switch (rng.below(5)) {
        case 0: if (at < text.size()) text[at] = c; break;
        case 1: text.insert(text.begin() + at, c); break;
        case 2: if (at < text.size()) text.erase(at, 1); break;
        case 3: text.resize(at); break;
        default: if (at < text.size() && std::string_view(" /.:").find(text[at]) != std::string_view::npos)
                   text.insert(text.begin() + at, text[at]);
      }
    }
    const auto r = from_cfn(text);
    if (!r.ok()) continue;
    // What the reader builds is written and read again to the same position.
    const std::string again = to_cfn(r.value().state);
    const auto r2 = from_cfn(again);
    ASSERT_TRUE(r2.ok()) << text << " -> " << again;
    GameState expected = r.value().state;
    if (expected.highest_bid == 0) expected.bid_coinche = 0;  // "bid:0/p../.." carries no level
    ASSERT_EQ(image(r2.value().state), image(expected)) << text;
    ASSERT_EQ(played_list(r2.value()), played_list(r.value())) << text;
  }
}

}  // namespace
