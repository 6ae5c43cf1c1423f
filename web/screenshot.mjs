// Remakes the README's picture of the page: a few shapes drawn over each other.
// Usage: node screenshot.mjs WEB_BUILD_DIR OUTPUT.png
import * as B from './browser.mjs';

const [root, output] = process.argv.slice(2);
const session = await B.start(root);
try {
  const page = await B.openPage(session);
  await page.setViewport({ width: 1200, height: 648, deviceScaleFactor: 1 });
  await B.waitForPresents(page, 0);
  for (const key of 'ecbecbD') {
    const count = await B.presentCount(page);
    await page.keyboard.press(key);
    await B.waitForPresents(page, count);
  }
  await new Promise((resolve) => setTimeout(resolve, 200));
  await page.screenshot({ path: output });
  console.log(`Wrote ${output}`);
} finally {
  await session.stop();
}
