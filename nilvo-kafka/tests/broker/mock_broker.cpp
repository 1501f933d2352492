/* The tests' Kafka broker: librdkafka's mock cluster on loopback, driven by
 * lines on standard input, with librdkafka's producer writing its records.
 * The first line out is the bootstrap port; each command answers one line.
 *
 *   topic NAME PARTITIONS            create a topic
 *   produce TOPIC PARTITION CODEC TS KEY VALUE [NAME=VALUE ...]
 *                                    queue one record (tokens percent-decoded, "-" for null;
 *                                    TS in milliseconds, 0 for now); answers nothing
 *   bulk TOPIC PARTITION CODEC COUNT SIZE JSON
 *                                    queue COUNT records of SIZE-byte values (JSON 1: {"n":i,...})
 *   flush                            send the queued records: "ok" or "failed N"
 *   error APIKEY CODE...             the next requests of that API answer these codes
 *   topicerror TOPIC CODE            the topic answers this code in metadata
 *   clear APIKEY                     forget the codes queued for that API
 *   quit
 */
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static rd_kafka_mock_cluster_t *cluster;
static char bootstraps[256];
static rd_kafka_t *producers[5];
static const char *codecs[5] = {"none", "gzip", "lz4", "zstd", "snappy"};
static int failures;

static void on_delivery(rd_kafka_t *rk, const rd_kafka_message_t *m, void *opaque) {
  (void)rk;
  (void)opaque;
  if (m->err) {
    fprintf(stderr, "delivery failed: %s\n", rd_kafka_err2str(m->err));
    ++failures;
  }
}

static rd_kafka_t *producer(const char *codec) {
  char error[512];
  for (int i = 0; i < 5; ++i) {
    if (strcmp(codec, codecs[i]) != 0) continue;
    if (producers[i]) return producers[i];
    rd_kafka_conf_t *conf = rd_kafka_conf_new();
    if (rd_kafka_conf_set(conf, "bootstrap.servers", bootstraps, error, sizeof error) ||
        rd_kafka_conf_set(conf, "compression.codec", codec, error, sizeof error) ||
        rd_kafka_conf_set(conf, "linger.ms", "5", error, sizeof error) ||
        rd_kafka_conf_set(conf, "batch.num.messages", "10000", error, sizeof error)) {
      fprintf(stderr, "%s\n", error);
      return NULL;
    }
    rd_kafka_conf_set_dr_msg_cb(conf, on_delivery);
    producers[i] = rd_kafka_new(RD_KAFKA_PRODUCER, conf, error, sizeof error);
    if (!producers[i]) fprintf(stderr, "%s\n", error);
    return producers[i];
  }
  return NULL;
}

/* Percent-decodes in place; the decoded length. */
static size_t decode(char *s) {
  size_t out = 0;
  for (size_t i = 0; s[i]; ++i) {
    if (s[i] == '%' && isxdigit((unsigned char)s[i + 1]) && isxdigit((unsigned char)s[i + 2])) {
      char hex[3] = {s[i + 1], s[i + 2], 0};
      s[out++] = (char)strtol(hex, NULL, 16);
      i += 2;
    } else {
      s[out++] = s[i];
    }
  }
  s[out] = 0;
  return out;
}

static void produce(char *rest) {
  char *topic = strtok(rest, " ");
  char *partition = strtok(NULL, " ");
  char *codec = strtok(NULL, " ");
  char *ts = strtok(NULL, " ");
  char *key = strtok(NULL, " ");
  char *value = strtok(NULL, " ");
  if (!value) {
    ++failures;
    return;
  }
  rd_kafka_t *rk = producer(codec);
  if (!rk) {
    ++failures;
    return;
  }
  rd_kafka_headers_t *headers = rd_kafka_headers_new(4);
  for (char *h = strtok(NULL, " "); h; h = strtok(NULL, " ")) {
    char *eq = strchr(h, '=');
    if (!eq) continue;
    *eq = 0;
    size_t nlen = decode(h);
    size_t vlen = decode(eq + 1);
    rd_kafka_header_add(headers, h, (ssize_t)nlen, eq + 1, (ssize_t)vlen);
  }
  int null_key = strcmp(key, "-") == 0;
  int null_value = strcmp(value, "-") == 0;
  size_t klen = null_key ? 0 : decode(key);
  size_t vlen = null_value ? 0 : decode(value);
  rd_kafka_resp_err_t err = rd_kafka_producev(
      rk, RD_KAFKA_V_TOPIC(topic), RD_KAFKA_V_PARTITION(atoi(partition)),
      RD_KAFKA_V_KEY(null_key ? NULL : key, klen), RD_KAFKA_V_VALUE(null_value ? NULL : value, vlen),
      RD_KAFKA_V_TIMESTAMP(strtoll(ts, NULL, 10)), RD_KAFKA_V_HEADERS(headers),
      RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_END);
  if (err) {
    rd_kafka_headers_destroy(headers);
    fprintf(stderr, "produce: %s\n", rd_kafka_err2str(err));
    ++failures;
  }
}

static void bulk(char *rest) {
  char *topic = strtok(rest, " ");
  char *partition = strtok(NULL, " ");
  char *codec = strtok(NULL, " ");
  char *count = strtok(NULL, " ");
  char *size = strtok(NULL, " ");
  char *json = strtok(NULL, " ");
  rd_kafka_t *rk = producer(codec ? codec : "");
  if (!json || !rk) {
    ++failures;
    return;
  }
  long n = atol(count);
  size_t bytes = (size_t)atol(size);
  char *value = (char *)malloc(bytes + 64);
  char key[32];
  for (long i = 0; i < n; ++i) {
    size_t len;
    if (atoi(json)) {
      len = (size_t)snprintf(value, bytes + 64, "{\"n\":%ld,\"pad\":\"", i);
      while (len + 2 < bytes) value[len++] = 'x';
      value[len++] = '"';
      value[len++] = '}';
    } else {
      memset(value, 'a' + (int)(i % 26), bytes);
      len = bytes;
    }
    snprintf(key, sizeof key, "k%ld", i);
    while (1) {
      rd_kafka_resp_err_t err =
          rd_kafka_producev(rk, RD_KAFKA_V_TOPIC(topic), RD_KAFKA_V_PARTITION(atoi(partition)),
                            RD_KAFKA_V_KEY(key, strlen(key)), RD_KAFKA_V_VALUE(value, len),
                            RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_END);
      if (err == RD_KAFKA_RESP_ERR__QUEUE_FULL) {
        rd_kafka_poll(rk, 10);
        continue;
      }
      if (err) ++failures;
      break;
    }
  }
  free(value);
}

int main(void) {
  char error[512];
  rd_kafka_conf_t *conf = rd_kafka_conf_new();
  rd_kafka_conf_set(conf, "log_level", "2", error, sizeof error);
  rd_kafka_t *handle = rd_kafka_new(RD_KAFKA_PRODUCER, conf, error, sizeof error);
  if (!handle) {
    printf("0\n%s\n", error);
    return 1;
  }
  cluster = rd_kafka_mock_cluster_new(handle, 1);
  if (!cluster) {
    printf("0\nthe mock cluster did not start\n");
    return 1;
  }
  snprintf(bootstraps, sizeof bootstraps, "%s", rd_kafka_mock_cluster_bootstraps(cluster));
  const char *colon = strrchr(bootstraps, ':');
  printf("%s\n", colon ? colon + 1 : "0");
  fflush(stdout);
  char line[1 << 16];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = 0;
    char *space = strchr(line, ' ');
    char *rest = space ? space + 1 : line + strlen(line);
    if (space) *space = 0;
    if (strcmp(line, "topic") == 0) {
      char *name = strtok(rest, " ");
      char *n = strtok(NULL, " ");
      rd_kafka_resp_err_t err = name && n ? rd_kafka_mock_topic_create(cluster, name, atoi(n), 1) : RD_KAFKA_RESP_ERR__INVALID_ARG;
      printf("%s\n", err ? rd_kafka_err2str(err) : "ok");
    } else if (strcmp(line, "produce") == 0) {
      produce(rest);
      continue;
    } else if (strcmp(line, "bulk") == 0) {
      bulk(rest);
      continue;
    } else if (strcmp(line, "flush") == 0) {
      for (int i = 0; i < 5; ++i)
        if (producers[i]) rd_kafka_flush(producers[i], 60000);
      if (failures) printf("failed %d\n", failures);
      else printf("ok\n");
      failures = 0;
    } else if (strcmp(line, "error") == 0) {
      int16_t key = (int16_t)atoi(strtok(rest, " "));
      rd_kafka_resp_err_t errs[64];
      size_t n = 0;
      for (char *c = strtok(NULL, " "); c && n < 64; c = strtok(NULL, " ")) errs[n++] = (rd_kafka_resp_err_t)atoi(c);
      rd_kafka_mock_push_request_errors_array(cluster, key, n, errs);
      printf("ok\n");
    } else if (strcmp(line, "topicerror") == 0) {
      char *name = strtok(rest, " ");
      char *code = strtok(NULL, " ");
      rd_kafka_mock_topic_set_error(cluster, name, (rd_kafka_resp_err_t)atoi(code ? code : "0"));
      printf("ok\n");
    } else if (strcmp(line, "clear") == 0) {
      rd_kafka_mock_clear_request_errors(cluster, (int16_t)atoi(rest));
      printf("ok\n");
    } else if (strcmp(line, "quit") == 0) {
      break;
    } else {
      printf("unknown command\n");
    }
    fflush(stdout);
  }
  for (int i = 0; i < 5; ++i)
    if (producers[i]) rd_kafka_destroy(producers[i]);
  rd_kafka_mock_cluster_destroy(cluster);
  rd_kafka_destroy(handle);
  return 0;
}
