// Browser tests of the data file: backup, restore, move and erase, and the confirmations they ask.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';
import { calls, mockSet, afterAnswer, nav, typeIntoFocused, errorShown, problemShown } from './helpers.mjs';

export function register(test) {
  test(
    'data: path, backup, restore, move and erase',
    async ({ page }) => {
      await nav(page, 'Data');
      await page.getByTestId('data-path').filter({ hasText: 'tessellane.db' }).waitFor();
      await mockSet(page, () => {
        window.__mock.dialogs.save.push('/backups/monday.db');
        window.__mock.dialogs.open.push('/backups/monday.db', '/mnt/lab');
      });
      await page.getByRole('button', { name: 'Back up…' }).click();
      await page.getByText('Backup written to /backups/monday.db').waitFor();
      assert.deepEqual(await calls(page, 'backup_database'), [{ dest: '/backups/monday.db' }]);
      assert.match(
        (await calls(page, 'plugin:dialog|save'))[0].options.defaultPath,
        /^tessellane-backup-\d{4}-\d{2}-\d{2}\.db$/,
      );

      const home = '/home/clinic/.local/share/com.tessellane.app';
      const stamp = '\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}';
      await page.getByRole('button', { name: 'Restore from backup…' }).click();
      const confirm = page.getByRole('dialog', { name: 'Restore from backup?' });
      await confirm
        .getByTestId('contents')
        .getByText('3 patients, 5 sessions, 0 protocols of your own and the settings')
        .waitFor();
      assert.match(await confirm.innerText(), /will be replaced by the backup \/backups\/monday\.db/);
      assert.equal(
        await confirm.getByTestId('safety-copy').innerText(),
        `First, a safety copy of the data as it is now is kept as tessellane-before-restore-YYYY-MM-DD_HH-MM-SS.db (the time in UTC) in ${home}. Restore that copy to get the data back.`,
      );
      await confirm.getByRole('button', { name: 'Restore' }).click();
      const restored = page.getByRole('status').filter({ hasText: 'Restored from /backups/monday.db' });
      await restored.waitFor();
      assert.match(
        await restored.innerText(),
        new RegExp(`The data as it was before is kept in ${home}/tessellane-before-restore-${stamp}\\.db`),
      );
      assert.deepEqual(await calls(page, 'restore_database'), [{ src: '/backups/monday.db' }]);
      assert.equal((await calls(page, 'seed_builtin_protocols')).length, 2, 'built-ins seeded again after a restore');

      await page.getByRole('button', { name: 'Choose folder…' }).click();
      await page.getByRole('dialog').getByText(`The file in ${home} stays there as it is now`).waitFor();
      await page.getByRole('dialog').getByRole('button', { name: 'Move' }).click();
      await page.getByTestId('data-path').filter({ hasText: '/mnt/lab/tessellane.db' }).waitFor();
      await page
        .getByRole('status')
        .filter({ hasText: `The old file stays in ${home}, as it was.` })
        .waitFor();
      const open = await calls(page, 'plugin:dialog|open');
      assert.equal(open[1].options.directory, true);

      await page.getByRole('button', { name: 'Erase all data…' }).click();
      await typeIntoFocused(page, 'ERASE');
      const erase = page.getByRole('dialog', { name: 'Erase all data?' });
      await erase.getByTestId('contents').getByText('0 patients, 0 sessions').waitFor(); // the restored backup was empty
      await erase.getByTestId('safety-copy').getByText('tessellane-before-erase-YYYY-MM-DD_HH-MM-SS.db').waitFor();
      assert.match(await erase.getByTestId('safety-copy').innerText(), / in \/mnt\/lab\./);
      await erase.getByRole('button', { name: 'Erase everything' }).click();
      const erased = page.getByRole('status').filter({ hasText: 'All data was erased' });
      await erased.waitFor();
      assert.match(
        await erased.innerText(),
        new RegExp(`A safety copy of it is kept in /mnt/lab/tessellane-before-erase-${stamp}\\.db`),
      );
      assert.deepEqual(await calls(page, 'erase_all_data'), [{ confirmation: 'ERASE' }]);
    },
    { fixture: clinic },
  );

  test(
    'data: the restore confirmation says what the chosen backup holds, read before anything is replaced',
    async ({ page }) => {
      await nav(page, 'Data');
      await mockSet(page, () => {
        window.__mock.backupContents = { patients: 1, sessions: 4, latest_record_at: '2026-12-15T09:00:00+00:00' };
        window.__mock.dialogs.open.push('/backups/friday.db', '/backups/blank.db');
      });
      const confirm = page.getByRole('dialog', { name: 'Restore from backup?' });
      await page.getByRole('button', { name: 'Restore from backup…' }).click();
      const at = new Date('2026-12-15T09:00:00Z');
      const two = (n) => String(n).padStart(2, '0');
      const local = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
      await confirm.getByTestId('backup-contents').filter({ hasText: 'changed' }).waitFor();
      assert.equal(
        await confirm.getByTestId('backup-contents').innerText(),
        `1 patient and 4 sessions, last changed ${local}`,
      );
      await confirm.getByTestId('contents').getByText('3 patients, 5 sessions').waitFor();
      assert.deepEqual(await calls(page, 'describe_backup'), [{ src: '/backups/friday.db' }]);
      assert.equal((await calls(page, 'restore_database')).length, 0);
      assert.equal(await confirm.getByRole('button', { name: 'Restore' }).isEnabled(), true);
      await confirm.getByRole('button', { name: 'Cancel' }).click();

      // Each choice is read anew; a backup with nothing recorded has no date.
      await mockSet(page, () => {
        window.__mock.backupContents = { patients: 0, sessions: 0, latest_record_at: null };
      });
      await page.getByRole('button', { name: 'Restore from backup…' }).click();
      await confirm.getByTestId('backup-contents').filter({ hasText: 'sessions' }).waitFor();
      assert.equal(await confirm.getByTestId('backup-contents').innerText(), '0 patients and 0 sessions');
      assert.deepEqual(await calls(page, 'describe_backup'), [
        { src: '/backups/friday.db' },
        { src: '/backups/blank.db' },
      ]);
    },
    { fixture: clinic },
  );

  test(
    'data: refusals of restore, erase and move are shown as they come',
    async ({ page }) => {
      await nav(page, 'Data');
      // A file the restore would refuse is refused as it is chosen, and cannot be restored.
      await mockSet(page, () => {
        window.__mock.dialogs.open.push('/home/notes.txt', '/backups/next-year.db', '/home/clinic');
      });
      const refusedChoice = page.getByRole('dialog', { name: 'Restore from backup?' });
      await page.getByRole('button', { name: 'Restore from backup…' }).click();
      await problemShown(
        page,
        'This backup cannot be restored.',
        'The chosen file is not a Tessellane backup.',
        'that file is not a Tessellane backup',
      );
      assert.equal(await refusedChoice.getByRole('button', { name: 'Restore' }).isDisabled(), true);
      assert.equal(await refusedChoice.getByTestId('backup-contents').count(), 0);
      await refusedChoice.getByRole('button', { name: 'Cancel' }).click();
      const newer = 'that backup was written by a newer version of Tessellane; update Tessellane to restore it';
      await mockSet(
        page,
        (m) => {
          window.__mock.failures.describe_backup = m;
        },
        newer,
      );
      await page.getByRole('button', { name: 'Restore from backup…' }).click();
      await problemShown(
        page,
        'This backup cannot be restored.',
        'That backup was written by a newer version of Tessellane; update Tessellane to restore it.',
      );
      assert.equal(await refusedChoice.getByRole('button', { name: 'Restore' }).isDisabled(), true);
      await refusedChoice.getByRole('button', { name: 'Cancel' }).click();
      assert.equal((await calls(page, 'restore_database')).length, 0);

      await page.getByRole('button', { name: 'Erase all data…' }).click();
      await typeIntoFocused(page, 'erase');
      await page.getByRole('dialog').getByRole('button', { name: 'Erase everything' }).click();
      await errorShown(page, 'confirmation phrase did not match');
      await page.keyboard.press('Escape');

      const msg =
        'that folder already contains a Tessellane data file. Choose a different folder, or move that file away first.';
      await mockSet(
        page,
        (m) => {
          window.__mock.failures.set_data_location = m;
        },
        msg,
      );
      await page.getByRole('button', { name: 'Choose folder…' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Move' }).click();
      await errorShown(page, msg);
      await page.getByRole('dialog').getByRole('button', { name: 'Cancel' }).click();

      // The live data file is never the target of a backup or an export.
      await mockSet(page, () => {
        window.__mock.dialogs.save.push(window.__mock.dataPath);
      });
      await page.getByRole('button', { name: 'Back up…' }).click();
      await errorShown(page, 'that is the data file Tessellane is working with');

      // A cancelled dialog does nothing.
      const dialogsBefore = (await calls(page, 'plugin:dialog|save')).length;
      await page.getByRole('button', { name: 'Back up…' }).click();
      await afterAnswer(page, 'plugin:dialog|save', dialogsBefore);
      assert.equal((await calls(page, 'backup_database')).length, 0);
    },
    { fixture: clinic },
  );
}
