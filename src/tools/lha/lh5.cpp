// The -lh5- encoder: LZSS over an 8 KiB window (matches of 3..256 bytes)
// with lazy matching on hash chains, and blocks coded with static
// Huffman tables: a 16-bit symbol count, the code-length table's own
// lengths, the literal/length lengths, the position lengths, then the
// symbols.  Bits go out most significant first.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "tools/lha/lha.h"

namespace {

constexpr int DICBIT = 13;
constexpr int DICSIZ = 1 << DICBIT;
constexpr int WMASK = DICSIZ - 1;
// A distance of a full window would need the decoder to read the byte it
// is about to overwrite; one short of it is safe in every decoder.
constexpr int MAX_DIST = DICSIZ - 1;
constexpr int MAXMATCH = 256;
constexpr int THRESHOLD = 3;
constexpr int NC = 256 + MAXMATCH - THRESHOLD + 1;  // literals and lengths
constexpr int NP = DICBIT + 1;                       // position bit lengths
constexpr int NT = 19;                               // code-length codes
constexpr int CBIT = 9, PBIT = 4, TBIT = 5;
constexpr int MAX_CODE_LEN = 16;

// Search effort: the small window keeps chains short, so a longer search
// than deflate's middle level costs little.
constexpr int GOOD_LEN = 8;
constexpr int MAX_LAZY = 64;
constexpr int NICE_LEN = 128;
constexpr int MAX_CHAIN = 256;
// A 3-byte match farther than this costs more than its three literals.
constexpr int TOO_FAR = 4096;

constexpr int BUF_SIZE = 1 << 20;  // input buffer; slides by whole windows
constexpr int HASH_BITS = 15;
constexpr int HASH_SIZE = 1 << HASH_BITS;
constexpr int BLOCK_SYMBOLS = 32768;  // must stay below 65536
constexpr int OUT_SIZE = 1 << 16;

uint8_t win[BUF_SIZE + MAXMATCH + 16];
int32_t head[HASH_SIZE];
int32_t prev_pos[DICSIZ];

uint16_t blk_c[BLOCK_SYMBOLS];
uint16_t blk_p[BLOCK_SYMBOLS];
int blk_n;
uint32_t c_freq[NC], p_freq[NP];

uint8_t out_buf[OUT_SIZE + 16];
int out_n;
uint64_t bit_buf;
int bit_cnt;
int out_fd_;
Lh5Result* res;

uint16_t crc_table[256];
bool crc_ready;

void make_crc_table() {
  for (int i = 0; i < 256; i++) {
    uint16_t c = (uint16_t)i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (uint16_t)((c >> 1) ^ 0xA001) : (uint16_t)(c >> 1);
    crc_table[i] = c;
  }
  crc_ready = true;
}

void flush_out() {
  int done = 0;
  while (done < out_n) {
    ssize_t w = write(out_fd_, out_buf + done, (size_t)(out_n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!res->err) res->err = w < 0 ? errno : EIO;
      break;
    }
    done += (int)w;
  }
  res->out_bytes += (uint64_t)out_n;
  out_n = 0;
}

inline void put_bits(int n, uint32_t v) {
  bit_buf = (bit_buf << n) | v;
  bit_cnt += n;
  while (bit_cnt >= 8) {
    bit_cnt -= 8;
    out_buf[out_n++] = (uint8_t)(bit_buf >> bit_cnt);
  }
  if (out_n >= OUT_SIZE) flush_out();
}

// Code lengths of a Huffman code for freq[0..n), none longer than
// MAX_CODE_LEN; with fewer than two used symbols every length is 0 (the
// caller writes the one-symbol form).
void huff_lengths(const uint32_t* freq_in, int n, uint8_t* len) {
  uint32_t freq[NC];
  memcpy(freq, freq_in, sizeof(uint32_t) * (size_t)n);
  memset(len, 0, (size_t)n);
  for (;;) {
    // Nodes: leaves 0..n-1, inner nodes from n; a simple binary heap of
    // node indexes ordered by weight.
    static uint32_t weight[2 * NC];
    static int parent[2 * NC];
    static int heap[2 * NC];
    int hn = 0;
    auto less = [&](int a, int b) { return weight[a] < weight[b] || (weight[a] == weight[b] && a < b); };
    auto push = [&](int x) {
      int i = hn++;
      heap[i] = x;
      while (i > 0 && less(heap[i], heap[(i - 1) / 2])) {
        int t = heap[i]; heap[i] = heap[(i - 1) / 2]; heap[(i - 1) / 2] = t;
        i = (i - 1) / 2;
      }
    };
    auto pop = [&]() {
      int top = heap[0];
      heap[0] = heap[--hn];
      int i = 0;
      for (;;) {
        int l = 2 * i + 1, r = l + 1, m = i;
        if (l < hn && less(heap[l], heap[m])) m = l;
        if (r < hn && less(heap[r], heap[m])) m = r;
        if (m == i) break;
        int t = heap[i]; heap[i] = heap[m]; heap[m] = t;
        i = m;
      }
      return top;
    };
    int used = 0;
    for (int i = 0; i < n; i++) {
      if (freq[i]) {
        weight[i] = freq[i];
        push(i);
        used++;
      }
    }
    if (used < 2) return;
    int next = n;
    while (hn > 1) {
      int a = pop(), b = pop();
      weight[next] = weight[a] + weight[b];
      parent[a] = parent[b] = next;
      push(next);
      next++;
    }
    int root = next - 1;
    static uint8_t depth[2 * NC];
    depth[root] = 0;
    int max_len = 0;
    for (int x = root - 1; x >= n; x--) depth[x] = (uint8_t)(depth[parent[x]] + 1);
    for (int i = 0; i < n; i++) {
      if (!freq[i]) continue;
      int d = depth[parent[i]] + 1;
      len[i] = (uint8_t)(d > 255 ? 255 : d);
      if (d > max_len) max_len = d;
    }
    if (max_len <= MAX_CODE_LEN) return;
    // Flatten the distribution and try again; every used symbol stays used.
    for (int i = 0; i < n; i++)
      if (freq[i]) freq[i] = (freq[i] + 1) / 2;
  }
}

// Canonical codes: by length, then by symbol, shorter codes first.
void huff_codes(const uint8_t* len, int n, uint16_t* code) {
  int count[MAX_CODE_LEN + 1] = {};
  for (int i = 0; i < n; i++) count[len[i]]++;
  count[0] = 0;
  uint32_t next[MAX_CODE_LEN + 2];
  uint32_t c = 0;
  for (int b = 1; b <= MAX_CODE_LEN; b++) {
    c = (c + (uint32_t)count[b - 1]) << 1;
    next[b] = c;
  }
  for (int i = 0; i < n; i++)
    if (len[i]) code[i] = (uint16_t)next[len[i]]++;
}

int used_symbol(const uint32_t* freq, int n, int* count) {
  int sym = 0;
  *count = 0;
  for (int i = 0; i < n; i++)
    if (freq[i]) {
      sym = i;
      (*count)++;
    }
  return sym;
}

// Lengths of the position or code-length tree: 3 bits each, 7 and up as
// 111 followed by (len - 7) ones and a zero; with `special`, the entry
// after index special-1 is a 2-bit count of zero lengths that follow.
void put_pt_len(const uint8_t* len, int nn, int nbit, int special) {
  int n = nn;
  while (n > 0 && len[n - 1] == 0) n--;
  put_bits(nbit, (uint32_t)n);
  int i = 0;
  while (i < n) {
    int k = len[i++];
    if (k <= 6)
      put_bits(3, (uint32_t)k);
    else
      put_bits(k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      int z = 0;
      while (z < 3 && i + z < n && len[i + z] == 0) z++;
      put_bits(2, (uint32_t)z);
      i += z;
    }
  }
}

// Walks the literal/length lengths as the code-length alphabet codes
// them: 0 one zero, 1 + 4 bits 3..18 zeros, 2 + 9 bits 20.. zeros,
// k + 2 a length k.  Counts (t_code null) or writes them.
void walk_c_len(const uint8_t* c_len, uint32_t* t_freq, const uint8_t* t_len, const uint16_t* t_code) {
  int n = NC;
  while (n > 0 && c_len[n - 1] == 0) n--;
  auto sym = [&](int s) {
    if (t_code)
      put_bits(t_len[s], t_code[s]);
    else
      t_freq[s]++;
  };
  int i = 0;
  while (i < n) {
    int k = c_len[i++];
    if (k != 0) {
      sym(k + 2);
      continue;
    }
    int run = 1;
    while (i < n && c_len[i] == 0) {
      i++;
      run++;
    }
    if (run <= 2) {
      for (int r = 0; r < run; r++) sym(0);
    } else if (run <= 18) {
      sym(1);
      if (t_code) put_bits(4, (uint32_t)(run - 3));
    } else if (run == 19) {
      sym(0);
      sym(1);
      if (t_code) put_bits(4, 15);
    } else {
      sym(2);
      if (t_code) put_bits(CBIT, (uint32_t)(run - 20));
    }
  }
}

inline int bit_length(unsigned v) { return v ? 32 - __builtin_clz(v) : 0; }

void flush_block() {
  if (blk_n == 0) return;
  uint8_t c_len[NC], p_len[NP], t_len[NT];
  uint16_t c_code[NC] = {}, p_code[NP] = {}, t_code[NT] = {};
  huff_lengths(c_freq, NC, c_len);
  huff_lengths(p_freq, NP, p_len);

  put_bits(16, (uint32_t)blk_n);
  int c_used;
  int c_only = used_symbol(c_freq, NC, &c_used);
  if (c_used < 2) {
    put_bits(TBIT, 0);
    put_bits(TBIT, 0);
    put_bits(CBIT, 0);
    put_bits(CBIT, (uint32_t)c_only);
  } else {
    uint32_t t_freq[NT] = {};
    walk_c_len(c_len, t_freq, nullptr, nullptr);
    huff_lengths(t_freq, NT, t_len);
    int t_used;
    int t_only = used_symbol(t_freq, NT, &t_used);
    if (t_used < 2) {
      put_bits(TBIT, 0);
      put_bits(TBIT, (uint32_t)t_only);
    } else {
      huff_codes(t_len, NT, t_code);
      put_pt_len(t_len, NT, TBIT, 3);
    }
    int n = NC;
    while (n > 0 && c_len[n - 1] == 0) n--;
    put_bits(CBIT, (uint32_t)n);
    walk_c_len(c_len, nullptr, t_len, t_code);
    huff_codes(c_len, NC, c_code);
  }
  int p_used;
  int p_only = used_symbol(p_freq, NP, &p_used);
  if (p_used < 2) {
    put_bits(PBIT, 0);
    put_bits(PBIT, (uint32_t)p_only);
  } else {
    huff_codes(p_len, NP, p_code);
    put_pt_len(p_len, NP, PBIT, -1);
  }
  for (int i = 0; i < blk_n; i++) {
    int c = blk_c[i];
    put_bits(c_len[c], c_code[c]);
    if (c >= 256) {
      unsigned p = blk_p[i];
      int pc = bit_length(p);
      put_bits(p_len[pc], p_code[pc]);
      if (pc > 1) put_bits(pc - 1, p & ((1u << (pc - 1)) - 1));
    }
  }
  blk_n = 0;
  memset(c_freq, 0, sizeof c_freq);
  memset(p_freq, 0, sizeof p_freq);
}

inline void emit_literal(uint8_t b) {
  blk_c[blk_n] = b;
  c_freq[b]++;
  if (++blk_n == BLOCK_SYMBOLS) flush_block();
}

inline void emit_match(int len, int dist) {
  int c = 256 + len - THRESHOLD;
  unsigned p = (unsigned)(dist - 1);
  blk_c[blk_n] = (uint16_t)c;
  blk_p[blk_n] = (uint16_t)p;
  c_freq[c]++;
  p_freq[bit_length(p)]++;
  if (++blk_n == BLOCK_SYMBOLS) flush_block();
}

inline uint32_t hash3(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline int32_t insert(int32_t pos) {
  uint32_t h = hash3(win + pos);
  int32_t cand = head[h];
  prev_pos[pos & WMASK] = cand;
  head[h] = pos;
  return cand;
}

inline int match_len(const uint8_t* a, const uint8_t* b, int max) {
  int n = 0;
  while (n + 8 <= max) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) n++;
  return n;
}

// Longest match for pos among the chain from cand that beats best;
// returns its length (0 when none) and its distance in *dist.
int longest(int32_t pos, int32_t cand, int best, int max, int* dist) {
  if (best >= max) return 0;
  int chain = best >= GOOD_LEN ? MAX_CHAIN / 4 : MAX_CHAIN;
  int32_t limit = pos - MAX_DIST;
  const uint8_t* scan = win + pos;
  int found = 0;
  while (cand >= 0 && cand >= limit && chain-- > 0) {
    const uint8_t* m = win + cand;
    if (m[best] == scan[best] && m[0] == scan[0] && m[1] == scan[1]) {
      int len = match_len(m, scan, max);
      if (len > best) {
        best = len;
        found = len;
        *dist = pos - cand;
        if (len >= NICE_LEN || len >= max) break;
      }
    }
    cand = prev_pos[cand & WMASK];
  }
  return found;
}

}  // namespace

uint16_t lha_crc16(uint16_t crc, const uint8_t* p, size_t n) {
  if (!crc_ready) make_crc_table();
  for (size_t i = 0; i < n; i++) crc = (uint16_t)(crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

void lh5_compress(int in_fd, int out_fd, Lh5Result* r) {
  memset(r, 0, sizeof *r);
  res = r;
  out_fd_ = out_fd;
  out_n = 0;
  bit_buf = 0;
  bit_cnt = 0;
  blk_n = 0;
  memset(c_freq, 0, sizeof c_freq);
  memset(p_freq, 0, sizeof p_freq);
  for (int i = 0; i < HASH_SIZE; i++) head[i] = -1;

  int32_t avail = 0, pos = 0;
  bool eof = false;
  int prev_len = 0, prev_dist = 0;
  bool pending = false;  // the byte at pos-1 waits for the lazy decision

  for (;;) {
    if (!eof && avail - pos <= MAXMATCH) {
      if (avail == BUF_SIZE) {
        // Keep at least one window behind pos; slide by whole windows so
        // that prev_pos's slots stay where they are.
        int32_t shift = (pos - DICSIZ - 1) & ~WMASK;
        memmove(win, win + shift, (size_t)(avail - shift));
        avail -= shift;
        pos -= shift;
        for (int i = 0; i < HASH_SIZE; i++) head[i] = head[i] >= shift ? head[i] - shift : -1;
        for (int i = 0; i < DICSIZ; i++) prev_pos[i] = prev_pos[i] >= shift ? prev_pos[i] - shift : -1;
      }
      while (avail < BUF_SIZE) {
        ssize_t n = read(in_fd, win + avail, (size_t)(BUF_SIZE - avail));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) r->err = errno;
          eof = true;
          break;
        }
        r->crc = lha_crc16(r->crc, win + avail, (size_t)n);
        r->in_bytes += (uint64_t)n;
        avail += (int32_t)n;
      }
      memset(win + avail, 0, 16);  // defined bytes for the 8-byte compares
    }
    int look = avail - pos;
    if (look <= 0) break;
    int max = look < MAXMATCH ? look : MAXMATCH;
    int cur_len = 0, cur_dist = 0;
    if (look >= THRESHOLD) {
      int32_t cand = insert(pos);
      if (prev_len < MAX_LAZY || !pending) {
        int beat = pending && prev_len > THRESHOLD - 1 ? prev_len : THRESHOLD - 1;
        cur_len = longest(pos, cand, beat, max, &cur_dist);
        if (cur_len == THRESHOLD && cur_dist > TOO_FAR) cur_len = 0;
      }
    }
    if (pending && prev_len >= THRESHOLD && cur_len <= prev_len) {
      emit_match(prev_len, prev_dist);
      int32_t end = pos - 1 + prev_len;
      for (int32_t p = pos + 1; p < end; p++)
        if (avail - p >= THRESHOLD) insert(p);
      pos = end;
      pending = false;
      prev_len = 0;
      continue;
    }
    if (pending) emit_literal(win[pos - 1]);
    pending = true;
    prev_len = cur_len;
    prev_dist = cur_dist;
    pos++;
  }
  if (pending) {
    if (prev_len >= THRESHOLD)
      emit_match(prev_len, prev_dist);
    else
      emit_literal(win[pos - 1]);
  }
  flush_block();
  if (bit_cnt > 0) put_bits(8 - bit_cnt, 0);
  flush_out();
}
