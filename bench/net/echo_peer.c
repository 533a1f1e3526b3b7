/* The line-echo peer of bench_net: a plain single-threaded epoll server in
 * C on 127.0.0.1:<port>. Each CR LF line a connection sends goes back with
 * one write per line; what a full socket does not take waits in an output
 * buffer until it can go. Runs until killed. */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

/* One per accepted connection, reached through its epoll data pointer; in holds bytes read but not
   yet ended by CR LF, out holds echoed bytes the socket has not yet taken. */
struct conn {
  int fd;
  char *in;
  size_t in_len, in_cap;
  char *out;
  size_t out_len, out_cap;
};

/* Capacity doubles from the current one, or from 64 KiB when there is none, until len + n fits;
   e.g. cap 0, len 60000, n 10000 gives 65536, then 131072. */
static void append(char **buf, size_t *len, size_t *cap, const char *data, size_t n) {
  if (*len + n > *cap) {
    size_t c = *cap ? *cap : 65536;
    while (c < *len + n) c *= 2;
    *buf = realloc(*buf, c);
    *cap = c;
  }
  memcpy(*buf + *len, data, n);
  *len += n;
}

/* Sends what is queued; 0 when all went, 1 when the socket is full, -1 on failure. */
static int flush_out(struct conn *c) {
  size_t off = 0;
  while (off < c->out_len) {
    ssize_t w = write(c->fd, c->out + off, c->out_len - off);
    if (w < 0) {
      if (errno == EAGAIN) break;
      return -1;
    }
    off += (size_t)w;
  }
  /* The unsent tail moves to the front, so the next flush starts at c->out; an EAGAIN stops the
     loop with off marking what went. */
  memmove(c->out, c->out + off, c->out_len - off);
  c->out_len -= off;
  return c->out_len ? 1 : 0;
}

static void close_conn(int ep, struct conn *c) {
  /* Removed from the epoll set before the descriptor is closed. */
  epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, NULL);
  close(c->fd);
  free(c->in);
  free(c->out);
  free(c);
}

/* Echoes every whole line in the input, one write each. */
static int echo_lines(struct conn *c) {
  size_t start = 0;
  /* The bound i + 1 < in_len keeps in[i + 1] inside the buffer; fewer than two bytes skip the
     loop. */
  for (size_t i = 0; i + 1 < c->in_len; ++i) {
    if (c->in[i] != '\r' || c->in[i + 1] != '\n') continue;
    const char *line = c->in + start;
    /* n counts the CR LF; e.g. "ab\r\n" from start 0 ends at i 2, so n is 4. */
    size_t n = i + 2 - start;
    /* A line is written directly only when nothing is queued, so echoes keep their order behind
       earlier unsent bytes. */
    if (c->out_len == 0) {
      ssize_t w = write(c->fd, line, n);
      if (w < 0 && errno != EAGAIN) return -1;
      /* EAGAIN counts as nothing written: the whole line is queued. */
      if (w < 0) w = 0;
      if ((size_t)w < n) append(&c->out, &c->out_len, &c->out_cap, line + w, n - (size_t)w);
    } else {
      append(&c->out, &c->out_len, &c->out_cap, line, n);
    }
    start = i + 2;
    /* Skips the LF just matched. */
    ++i;
  }
  /* Any trailing partial line moves to the front to wait for its CR LF. */
  memmove(c->in, c->in + start, c->in_len - start);
  c->in_len -= start;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  int l = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)atoi(argv[1]));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(l, (struct sockaddr *)&a, sizeof a) != 0 || listen(l, 128) != 0) return 1;
  int ep = epoll_create1(0);
  /* The listener's data pointer is null; that is how the loop tells it apart from connections. */
  struct epoll_event ev = {.events = EPOLLIN, .data.ptr = NULL};
  epoll_ctl(ep, EPOLL_CTL_ADD, l, &ev);
  static char buf[65536];
  struct epoll_event events[64];
  for (;;) {
    int n = epoll_wait(ep, events, 64, -1);
    for (int k = 0; k < n; ++k) {
      struct conn *c = events[k].data.ptr;
      if (!c) {
        int fd;
        /* Accepts until accept4 fails, which on this non-blocking listener includes when no
           connection is waiting. */
        while ((fd = accept4(l, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
          c = calloc(1, sizeof *c);
          c->fd = fd;
          struct epoll_event e = {.events = EPOLLIN, .data.ptr = c};
          epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        }
        continue;
      }
      int dead = 0;
      /* EPOLLOUT is watched only while output is queued; once flushed, the watch drops back to
         EPOLLIN so writability stops waking the loop. */
      if (events[k].events & EPOLLOUT) {
        int r = flush_out(c);
        if (r < 0) dead = 1;
        if (r == 0) {
          struct epoll_event e = {.events = EPOLLIN, .data.ptr = c};
          epoll_ctl(ep, EPOLL_CTL_MOD, c->fd, &e);
        }
      }
      if (!dead && (events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        /* One read per event; epoll reports the descriptor again if more input remains. */
        ssize_t r = read(c->fd, buf, sizeof buf);
        /* End of stream (0) or any error but EAGAIN closes the connection. */
        if (r <= 0 && !(r < 0 && errno == EAGAIN)) {
          dead = 1;
        } else if (r > 0) {
          append(&c->in, &c->in_len, &c->in_cap, buf, (size_t)r);
          if (echo_lines(c) < 0) dead = 1;
          /* Queued output adds EPOLLOUT so the rest goes once the socket drains. */
          if (!dead && c->out_len) {
            struct epoll_event e = {.events = EPOLLIN | EPOLLOUT, .data.ptr = c};
            epoll_ctl(ep, EPOLL_CTL_MOD, c->fd, &e);
          }
        }
      }
      if (dead) close_conn(ep, c);
    }
  }
}
