#!/usr/bin/env python3
"""Read website content using a headless browser.

Loads a page in headless Chromium (through Playwright, with the stealth measures applied),
collects its title, description, visible text, links, JSON-LD blocks and image descriptions,
optionally reads a few linked pages too, and prints the result as JSON or markdown.
"""

import argparse
import json
import os
import re
import sys
from urllib.parse import urljoin, urlparse

TEXT_LIMIT = 100000
SUBPAGE_TEXT_LIMIT = 30000
MARKDOWN_TEXT_LIMIT = 50000
STRUCTURED_DATA_LIMIT = 5000
IMAGE_DESCRIPTION_LIMIT = 20
DEEP_LINK_LIMIT = 8
SYSTEM_CHROMIUM = "/usr/bin/chromium"

# Runs inside the page and returns the record; the one place the page is read.
PAGE_SCRIPT = r"""
() => {
  const TEXT_LIMIT = 100000;
  const IMAGE_LIMIT = 20;
  const meta = (selector) => {
    const el = document.querySelector(selector);
    return (el && el.getAttribute("content")) || "";
  };
  // One entry per address: the first one's place, the last one's text.
  const uniqueByHref = (entries) => {
    const byHref = new Map();
    for (const entry of entries) {
      const seen = byHref.get(entry.href);
      if (seen) seen.text = entry.text;
      else byHref.set(entry.href, { text: entry.text, href: entry.href });
    }
    return [...byHref.values()];
  };
  const linkText = (a) => (a.innerText || a.textContent || "").trim();

  const navAnchors = document.querySelectorAll(
    'nav a[href], header a[href], [role="navigation"] a[href]');
  const navLinks = uniqueByHref([...navAnchors]
    .map((a) => ({ text: linkText(a), href: a.href }))
    .filter((l) => l.href && l.text.length > 0 && l.text.length < 100));

  const allLinks = uniqueByHref([...document.querySelectorAll("a[href]")]
    .map((a) => ({ text: linkText(a).slice(0, 120), href: a.href }))
    .filter((l) => l.href && l.text.length > 0));

  const structured = [];
  for (const s of document.querySelectorAll('script[type="application/ld+json"]')) {
    try {
      structured.push(JSON.parse(s.textContent));
    } catch (e) {
      // A broken block is skipped; the others still count.
    }
  }

  const images = [...document.querySelectorAll("img[alt]")]
    .map((img) => (img.getAttribute("alt") || "").trim())
    .filter((alt) => alt.length > 30)
    .slice(0, IMAGE_LIMIT);

  return {
    title: document.title || "",
    meta_description: meta('meta[name="description"]') || meta('meta[property="og:description"]'),
    og_image: meta('meta[property="og:image"]'),
    text: document.body ? (document.body.innerText || "").slice(0, TEXT_LIMIT) : "",
    nav_links: navLinks,
    all_links: allLinks,
    structured_data: structured,
    image_descriptions: images,
  };
}
"""

SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*://")


def normalize_url(url):
    """An address without a scheme ("example.com", "httpbin.org/get") is read over https."""
    url = url.strip()
    return url if SCHEME.match(url) else "https://" + url


def apply_stealth(page):
    try:
        from playwright_stealth import Stealth
    except ImportError:  # the 1.x releases offer a function instead
        from playwright_stealth import stealth_sync

        stealth_sync(page)
        return
    Stealth().apply_stealth_sync(page)


def read_page(browser, url, timeout, wait):
    """The page's record, or a record of the address and the error when it cannot be read."""
    page = None
    try:
        page = browser.new_page()
        apply_stealth(page)
        page.goto(url, wait_until="load", timeout=timeout)
        if wait > 0:
            page.wait_for_timeout(wait)
        data = page.evaluate(PAGE_SCRIPT)
        record = {
            "title": data.get("title") or "",
            "meta_description": data.get("meta_description") or "",
            "og_image": data.get("og_image") or "",
            "text": (data.get("text") or "")[:TEXT_LIMIT],
            "nav_links": data.get("nav_links") or [],
            "all_links": data.get("all_links") or [],
            "structured_data": data.get("structured_data") or [],
            "image_descriptions": (data.get("image_descriptions") or [])[:IMAGE_DESCRIPTION_LIMIT],
            "url": url,
        }
        return record
    except Exception as e:  # any failure of the browser or the page is the record's error
        return {"url": url, "error": str(e) or e.__class__.__name__}
    finally:
        if page is not None:
            try:
                page.close()
            except Exception:
                pass


def deep_links(base_url, nav_links):
    """Same-site navigation links worth reading, one per path, at most DEEP_LINK_LIMIT."""
    base_host = urlparse(base_url).hostname
    seen, links = set(), []
    for link in nav_links:
        href = link.get("href") or ""
        if href.startswith("#"):
            continue
        if urlparse(href).scheme not in ("", "http", "https"):
            continue
        resolved = urljoin(base_url, href)
        parsed = urlparse(resolved)
        if parsed.hostname and parsed.hostname != base_host:
            continue
        path = parsed.path or "/"
        if path == "/" or path in seen:
            continue
        seen.add(path)
        links.append(resolved)
        if len(links) == DEEP_LINK_LIMIT:
            break
    return links


def follow_links(base_url, follow):
    return [urljoin(base_url, part.strip()) for part in follow.split(",") if part.strip()]


def read_subpage(browser, url, timeout, wait):
    if urlparse(url).scheme not in ("http", "https"):
        return {"url": url, "title": "", "text": "", "error": "only http and https addresses can be followed"}
    page = read_page(browser, url, timeout, wait)
    return {
        "url": url,
        "title": page.get("title", ""),
        "text": page.get("text", "")[:SUBPAGE_TEXT_LIMIT],
        "error": page.get("error"),
    }


def to_markdown(result):
    lines = ["# " + (result.get("title") or "Untitled"), "**URL:** " + result.get("url", "")]
    if result.get("meta_description"):
        lines += ["", "> " + result["meta_description"]]
    lines.append("")
    if result.get("error"):
        lines.append("**Error:** " + str(result["error"]))
        return "\n".join(lines)
    if result.get("text"):
        lines += ["## Content", result["text"][:MARKDOWN_TEXT_LIMIT], ""]
    if result.get("nav_links"):
        lines.append("## Navigation")
        lines += ["- [%s](%s)" % (l.get("text", ""), l.get("href", "")) for l in result["nav_links"]]
        lines.append("")
    if result.get("structured_data"):
        data = json.dumps(result["structured_data"], indent=2, ensure_ascii=False, default=str)
        lines += ["## Structured Data", "```json", data[:STRUCTURED_DATA_LIMIT], "```", ""]
    if result.get("image_descriptions"):
        lines.append("## Image Descriptions")
        lines += ["- " + d for d in result["image_descriptions"]]
        lines.append("")
    for sub in result.get("subpages") or []:
        lines += ["---", "", "## Subpage: " + (sub.get("title") or sub.get("url", "")), "**URL:** " + sub.get("url", "")]
        if sub.get("error"):
            lines.append("**Error:** " + str(sub["error"]))
        else:
            lines.append(sub.get("text", "")[:SUBPAGE_TEXT_LIMIT])
        lines.append("")
    return "\n".join(lines)


def render(result, fmt):
    if fmt == "markdown":
        return to_markdown(result)
    return json.dumps(result, indent=2, ensure_ascii=False, default=str)


def launch_browser(playwright):
    options = {"headless": True}
    if os.access(SYSTEM_CHROMIUM, os.X_OK):
        options["executable_path"] = SYSTEM_CHROMIUM
    return playwright.chromium.launch(**options)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Read website content using a headless browser")
    parser.add_argument("url")
    parser.add_argument("--deep", action="store_true", help="Follow all nav links one level deep")
    parser.add_argument("--follow", help="Comma-separated paths to follow (e.g. /pricing,/about)")
    parser.add_argument("--format", choices=["json", "markdown"], default="json", help="Output format")
    parser.add_argument("--timeout", type=int, default=15000, help="Page load timeout in ms")
    parser.add_argument("--wait", type=int, default=3000, help="Extra wait after load in ms")
    args = parser.parse_args(argv)

    url = normalize_url(args.url)
    try:
        from playwright.sync_api import sync_playwright
    except ImportError:
        print(render({"url": url, "error": "playwright is not installed; run the Website Reader setup"}, args.format))
        return 1

    try:
        with sync_playwright() as playwright:
            browser = launch_browser(playwright)
            try:
                result = read_page(browser, url, args.timeout, args.wait)
                if "error" in result:
                    print(render(result, args.format))
                    return 1
                if args.deep:
                    targets = deep_links(url, result["nav_links"])
                elif args.follow:
                    targets = follow_links(url, args.follow)
                else:
                    targets = []
                if targets:
                    result["subpages"] = [read_subpage(browser, t, args.timeout, args.wait) for t in targets]
            finally:
                browser.close()
    except Exception as e:  # the browser itself would not start
        print(render({"url": url, "error": str(e) or e.__class__.__name__}, args.format))
        return 1
    print(render(result, args.format))
    return 0


if __name__ == "__main__":
    sys.exit(main())
